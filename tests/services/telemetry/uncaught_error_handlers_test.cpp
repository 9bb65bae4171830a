/*
 * Lets child processes die by an uncaught exception, a fatal signal and a fatal Qt message, then
 * reads the record file each one left. The handlers are installed inside the death-test statement,
 * so in those tests they act in the child, and the file is the channel back to the parent. Two
 * further tests stay in one process: one checks that uninstalling restores the earlier hook, the
 * other that a record survives its text form.
 */
#include "services/telemetry/uncaught_error_handlers.h"

#include "platform/log/fatal_trace.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace uncaught_error_handlers_test {

namespace {

// A fixed path per test: the dying child writes it, the parent reads it.
QString recordPathFor(const char* name) {
    // The temporary location need not exist yet, so it is created first.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QDir().mkpath(dir);
    return dir + QStringLiteral("/quarn_fatal_record_%1.txt").arg(QString::fromLatin1(name));
}

class UncaughtErrorHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // In this style the child starts the test program anew and runs the test from its
        // beginning, SetUp included. The path must therefore come out the same in both processes,
        // which is why it is built from the test's name and not at random.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        path = recordPathFor(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A file left by an earlier run would otherwise pass for the result of this one.
        QFile::remove(path);
    }
    void TearDown() override {
        UncaughtErrorHandlers::uninstall();
        QFile::remove(path);
    }
    QString path;
};

void throwThroughNoexcept(const char* what) noexcept {
    // An exception that leaves a noexcept function ends in std::terminate, as one thrown out
    // of an event handler does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
    throw std::runtime_error(what);
#pragma GCC diagnostic pop
}

TEST_F(UncaughtErrorHandlersTest, UncaughtExceptionLeavesItsTypeMessageAndStackWithoutSecrets) {
    // The empty pattern accepts whatever the child prints; what counts is that it dies.
    EXPECT_DEATH(
        {
            UncaughtErrorHandlers::install(path);
            throwThroughNoexcept("boom at https://api.example.io/x?token=SECRET1");
        },
        "");
    // Reads the record and removes the file, as the last check of this test confirms.
    const auto record = FatalErrorRecord::takeFromFile(path);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, FatalErrorRecord::Kind::exception);
    // The readable name, not the mangled one that typeid gives under GCC, St13runtime_error.
    EXPECT_EQ(record->type, QStringLiteral("std::runtime_error"));
    EXPECT_TRUE(record->message.startsWith(QStringLiteral("boom at https://api.example.io/x?token="))) << record->message.toStdString();
    EXPECT_FALSE(record->message.contains(QStringLiteral("SECRET1")));
    EXPECT_FALSE(record->stackTrace.isEmpty());
    EXPECT_GT(record->unixTime, 0);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(UncaughtErrorHandlersTest, FatalSignalLeavesAMinimalRecordAndStillEndsTheProcessBySignal) {
    // The child must be killed by SIGSEGV itself, so after writing the record the handler has to
    // let the signal take effect; an ordinary exit would fail here.
    EXPECT_EXIT(
        {
            UncaughtErrorHandlers::install(path);
            FatalTrace::noteSection(QStringLiteral("Preferences"));
            FatalTrace::noteAction(QStringLiteral("Space on QComboBox themeMode"));
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const auto record = FatalErrorRecord::takeFromFile(path);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, FatalErrorRecord::Kind::signal);
    EXPECT_EQ(record->signalNumber, SIGSEGV);
    EXPECT_GT(record->unixTime, 0);
    EXPECT_EQ(record->section, QStringLiteral("Preferences"));
    EXPECT_EQ(record->action, QStringLiteral("Space on QComboBox themeMode"));
}

TEST_F(UncaughtErrorHandlersTest, QtFatalMessageIsRecordedBeforeTheAbort) {
    // The pattern is matched against the child's error output, so the handler must record the
    // message and still let it be printed.
    EXPECT_DEATH(
        {
            UncaughtErrorHandlers::install(path);
            qFatal("view state broken");
        },
        "view state broken");
    const auto record = FatalErrorRecord::takeFromFile(path);
    ASSERT_TRUE(record);
    // qFatal() aborts after the message, and a record of that abort must not replace this one.
    EXPECT_EQ(record->kind, FatalErrorRecord::Kind::fatalMessage);
    EXPECT_EQ(record->message, QStringLiteral("view state broken"));
}

TEST_F(UncaughtErrorHandlersTest, UninstallGivesBackThePreviousHooks) {
    const std::terminate_handler before = std::get_terminate();
    UncaughtErrorHandlers::install(path);
    // Without this check the comparison after uninstall() would also pass if install() had changed
    // nothing.
    EXPECT_NE(std::get_terminate(), before);
    UncaughtErrorHandlers::uninstall();
    EXPECT_EQ(std::get_terminate(), before);
    EXPECT_FALSE(UncaughtErrorHandlers::isInstalled());
}

TEST(FatalErrorRecord, TextFormRoundTripsAndKeepsEachValueOnOneLine) {
    FatalErrorRecord record;
    record.kind = FatalErrorRecord::Kind::fatalMessage;
    record.type = QStringLiteral("T");
    record.message = QStringLiteral("two\nlines: with colon");
    record.stackTrace = QStringLiteral("a()\nb()");
    record.unixTime = 1772438400;
    // The form is line based, so a line break in the message comes back as a space, while the
    // stack keeps its lines. A colon inside a value must not end it.
    const auto back = FatalErrorRecord::parse(record.toText());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, record.kind);
    EXPECT_EQ(back->type, record.type);
    EXPECT_EQ(back->message, QStringLiteral("two lines: with colon"));
    EXPECT_EQ(back->stackTrace, record.stackTrace);
    EXPECT_EQ(back->unixTime, record.unixTime);
    // Text without a usable record gives an empty result instead of throwing.
    EXPECT_FALSE(FatalErrorRecord::parse("garbage"));
}

} // namespace

} // namespace uncaught_error_handlers_test
