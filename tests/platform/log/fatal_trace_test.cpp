#include "platform/log/fatal_trace.h"

#include "platform/async/worker_threads.h"
#include "platform/sqlite/sqlite_connection_thread.h"
#include "platform/sqlite/sqlite_worker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <limits>

#include <unistd.h>

namespace fatal_trace_test {

namespace {

// The records file of a worker in a dying child: a fixed name beside the test's log.
QString workerFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
           QStringLiteral("/quarn_fatal_trace_worker.sqlite");
}

class FatalTraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        QDir().mkpath(dir);
        // A fixed path per test: the dying child writes it, the parent reads it.
        path = dir + QStringLiteral("/quarn_fatal_trace_%1.log")
                         .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                  .replace(QLatin1Char('/'), QLatin1Char('_')));
        QFile::remove(path);
    }
    void TearDown() override {
        FatalTrace::uninstall();
        QFile::remove(path);
        for (const char* end : {"", "-wal", "-shm"})
            QFile::remove(workerFilePath() + QLatin1String(end));
    }
    QStringList lines() const {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString path;
};

// A child that shows a section, takes an action and dies of `signal`; an abort is SIGABRT too.
void dieWith(const QString& path, int signal) {
    FatalTrace::install(path);
    FatalTrace::noteSection(QStringLiteral("Preferences"));
    FatalTrace::noteAction(QStringLiteral("Space on QComboBox themeMode"));
    if (signal == 0)
        std::abort();
    std::raise(signal);
}

struct Ending {
    int raised; // 0: an abort
    int ending;
    const char* name;
};

class FatalTraceEnding : public FatalTraceTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(FatalTraceEnding, LeavesOneLineWithTheSectionAndTheLastAction) {
    const Ending c = GetParam();
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::Append));
        earlier.write("2026-03-02T09:00:00.000 WARN [Main] earlier\n"); // an earlier line of the log stays
    }
    EXPECT_EXIT(dieWith(path, c.raised), ::testing::KilledBySignal(c.ending), "");
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 2) << written.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(written[0], QStringLiteral("2026-03-02T09:00:00.000 WARN [Main] earlier"));
    EXPECT_TRUE(written[1].endsWith(
        QStringLiteral(" FATAL [Crash] Ended by %1; section: Preferences; last action: Space on QComboBox themeMode")
            .arg(QLatin1String(c.name))))
        << written[1].toStdString();
    EXPECT_TRUE(QDateTime::fromString(written[1].section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs).isValid())
        << written[1].toStdString();
}

INSTANTIATE_TEST_SUITE_P(FatalSignals, FatalTraceEnding,
                         ::testing::Values(Ending{SIGSEGV, SIGSEGV, "SIGSEGV"}, Ending{SIGBUS, SIGBUS, "SIGBUS"},
                                           Ending{SIGFPE, SIGFPE, "SIGFPE"}, Ending{SIGILL, SIGILL, "SIGILL"},
                                           Ending{SIGABRT, SIGABRT, "SIGABRT"}, Ending{0, SIGABRT, "SIGABRT"}));

// Each call keeps a frame the compiler cannot fold away, until the stack runs out.
int recurseDeeper(int depth) {
    if (depth == std::numeric_limits<int>::max())
        return 0; // never: the stack ends long before
    volatile char frame[1024];
    frame[depth % sizeof(frame)] = static_cast<char>(depth);
    return recurseDeeper(depth + 1) + frame[0];
}

void overflowTheStack(const QString& path) {
    FatalTrace::install(path);
    FatalTrace::noteSection(QStringLiteral("Reports"));
    std::exit(recurseDeeper(0));
}

// A stack that ran out has no room for the handler: it runs on a stack of its own and still leaves its
// line.
TEST_F(FatalTraceTest, AStackOverflowStillLeavesItsLine) {
    EXPECT_EXIT(overflowTheStack(path), ::testing::KilledBySignal(SIGSEGV), "");
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].endsWith(QStringLiteral(" FATAL [Crash] Ended by SIGSEGV; section: Reports; last action: none")))
        << written[0].toStdString();
}

// The ways the app starts a thread of its own, each handed work that overflows its stack.
struct ThreadStart {
    const char* name;
    void (*start)(std::function<void()> work);
};

void PrintTo(const ThreadStart& way, std::ostream* out) {
    *out << way.name;
}

void onAWorkerThread(std::function<void()> work) {
    WorkerThreads::start(std::move(work));
}

void inAWorkersJob(std::function<void()> work) {
    // Left to the process's end: the job never returns. The child dies of its signal, so the file is
    // where the parent's TearDown removes it.
    auto* worker = new SqliteWorker(workerFilePath(),
                                    SqliteWorker::Options{.access = SqliteDatabase::Access::readWrite});
    new QCoro::Task<int>(worker->run<int>(worker->batchOfItsOwn(), [work](SqliteDatabase&, const SqliteWorker::Batch&) {
        work();
        return 0;
    }));
}

void inAConnectionThreadsJob(std::function<void()> work) {
    auto* thread = new SqliteConnectionThread;
    new QCoro::Task<int>(thread->run<int>([work] {
        work();
        return 0;
    }));
}

void overflowTheStackOf(const QString& path, const ThreadStart& way) {
    FatalTrace::install(path);
    FatalTrace::noteSection(QStringLiteral("Reports"));
    way.start([] { std::exit(recurseDeeper(0)); });
    for (;;)
        ::pause(); // the worker's end ends the process
}

class FatalTraceOnAThread : public FatalTraceTest, public ::testing::WithParamInterface<ThreadStart> {};

// Signal stacks belong to a thread: every thread the app starts gets one as it starts, so an overflow
// on a worker leaves the line as the window's thread does.
TEST_P(FatalTraceOnAThread, AStackOverflowThereStillLeavesItsLine) {
    EXPECT_EXIT(overflowTheStackOf(path, GetParam()), ::testing::KilledBySignal(SIGSEGV), "");
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 1) << GetParam().name;
    EXPECT_TRUE(written[0].endsWith(QStringLiteral(" FATAL [Crash] Ended by SIGSEGV; section: Reports; last action: none")))
        << written[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(ThreadStarts, FatalTraceOnAThread,
                         ::testing::Values(ThreadStart{"WorkerThreads", &onAWorkerThread},
                                           ThreadStart{"SqliteWorker", &inAWorkersJob},
                                           ThreadStart{"SqliteConnectionThread", &inAConnectionThreadsJob}),
                         [](const ::testing::TestParamInfo<ThreadStart>& info) { return std::string(info.param.name); });

TEST_F(FatalTraceTest, BreadcrumbsStayOneLineAndShort) {
    FatalTrace::noteSection(QStringLiteral("Calendar\nDay"));
    FatalTrace::noteAction(QString(300, QChar(0x00E9))); // two bytes each: never cut inside one
    EXPECT_EQ(FatalTrace::lastSection(), QStringLiteral("Calendar Day"));
    EXPECT_EQ(FatalTrace::lastAction(), QString(60, QChar(0x00E9)));
    char buffer[512];
    char* end = FatalTrace::appendBreadcrumbLines(buffer, buffer + sizeof(buffer));
    EXPECT_EQ(QString::fromUtf8(buffer, end - buffer),
              QStringLiteral("section: Calendar Day\naction: ") + QString(60, QChar(0x00E9)) + QLatin1Char('\n'));
}

} // namespace

} // namespace fatal_trace_test
