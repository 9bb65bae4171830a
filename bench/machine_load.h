#pragma once

#include "bench/bench_scale.h"

#include <sqlite3.h>

#include <QFile>
#include <QString>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern char** environ;

// What else runs on the machine while a benchmark measures: a busy loop on every core, or a second
// process reading the records file in a loop on its own connection. Both are child processes, ended with
// the processes they started and reaped when the object goes (also when a benchmark throws); when the
// benchmark dies first (aborted, killed) the kernel ends each of them with its parent.

// The one-minute load average, beside figures measured on a shared machine.
inline double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toDouble();
}

class ChildProcesses {
  public:
    ChildProcesses() = default;
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;
    // Each child and the processes of its group (a busy loop's leader leads a group of its own, which its
    // loops share) are ended before the child is reaped: while the child is a zombie its id still names
    // only its own group, never another one.
    ~ChildProcesses() {
        for (pid_t pid : m_pids) {
            if (pid <= 0)
                continue; // reaped already: its id may be another process's now
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
        for (pid_t pid : m_pids)
            while (pid > 0 && waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    std::size_t size() const { return m_pids.size(); }
    // How many processes still run (one that ended early, a reader that could not read, shows here).
    int running() {
        int n = 0;
        for (pid_t& pid : m_pids) {
            if (pid <= 0)
                continue;
            if (waitpid(pid, nullptr, WNOHANG) == 0)
                ++n;
            else
                pid = 0; // reaped: the loops it led ended with it
        }
        return n * m_processesEach;
    }

  protected:
    int m_processesEach = 1; // a child that leads others: it and they

    void add(pid_t pid) {
        if (pid > 0)
            m_pids.push_back(pid);
    }
    // This program again, with `variable` set to `value` (see bench_main): a new process of its own,
    // sharing no page of this one (a forked copy would share the whole heap copy-on-write, and each first
    // write of it here would then copy a page and flush every core's address cache).
    void startSelf(const char* variable, const std::string& value) {
        char self[PATH_MAX] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            return;
        // Everything the child needs is made before the fork: it only calls exec.
        std::vector<std::string> variables;
        for (char** v = environ; *v; ++v)
            variables.emplace_back(*v);
        variables.push_back(std::string(variable) + "=" + value);
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        char* argv[] = {self, nullptr};
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            dieWithParent(parent);
            execve(self, argv, envp.data());
            _exit(127);
        }
        add(pid);
    }

  public:
    // In a child just forked by `parent`: it dies with its parent, also when the parent died before the
    // child asked for that (the kernel then never tells it: the child finds another parent instead).
    static void dieWithParent(pid_t parent) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(0);
    }

  private:
    std::vector<pid_t> m_pids;
};

// The variables that make the benchmark program a busy loop, or a reader of the named records file (see
// bench_main).
inline constexpr const char* kBusyLoopVariable = "QUARN_BENCH_BUSY_LOOP";
inline constexpr const char* kSecondReaderVariable = "QUARN_BENCH_SECOND_READER";

// A busy loop per core: every core busy, as with a build on all of them. A build started in a terminal
// runs in a session of its own, which the kernel schedules as a group beside the application's (the
// desktop's default); `sameGroup` puts the loops in the benchmark's own group instead, a harsher case
// where the window's thread shares its group's time with every loop.
class BusyCores : public ChildProcesses {
  public:
    explicit BusyCores(bool sameGroup = false) {
        // The smoke run checks that the loops start and end, not what they do to the figures: one loop.
        const long cores = benchSmokeRun() ? 1 : sysconf(_SC_NPROCESSORS_ONLN);
        if (sameGroup) {
            for (long i = 0; i < cores; ++i)
                startSelf(kBusyLoopVariable, "1");
        } else {
            startSelf(kBusyLoopVariable, std::to_string(cores));
            m_processesEach = int(cores);
        }
    }
};

// The busy loop's process: `loops` loops, in a session of their own when there are more than one (one
// process leads them, the others end with it).
inline int spinInSession(int loops);

inline int spinForEver() {
    volatile unsigned long x = 1;
    for (;;)
        x = x * 6364136223846793005UL + 1442695040888963407UL;
}

inline int spinInSession(int loops) {
    if (loops > 1) {
        setsid();
        const pid_t leader = getpid();
        for (int i = 1; i < loops; ++i)
            if (fork() == 0) {
                ChildProcesses::dieWithParent(leader);
                return spinForEver();
            }
    }
    return spinForEver();
}

// A second process (this program again) reading the records file in a loop.
class SecondReader : public ChildProcesses {
  public:
    explicit SecondReader(const QString& recordsFile) {
        startSelf(kSecondReaderVariable, recordsFile.toStdString());
    }
};

// The reader's loop: a day's sessions and a month's category blocks, as a second program showing totals
// would read them, one read transaction after the other until it is killed.
inline int readRecordsInALoop(const char* recordsFile) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(recordsFile, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* day = nullptr;
    sqlite3_stmt* month = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT app_name, SUM(duration_seconds) FROM AppSession "
                       "WHERE start_time >= ? AND start_time < ? GROUP BY app_name",
                       -1, &day, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT COUNT(*), SUM(duration_seconds) FROM HourlyCategoryAggregate "
                       "WHERE hour >= ? AND hour < ?",
                       -1, &month, nullptr);
    if (!day || !month)
        return 2;
    std::mt19937 random(5);
    for (;;) {
        const int back = int(random() % 365);
        char from[32], to[32];
        // Dates of 2026 from its first day: ISO text compares as the stored times do.
        std::snprintf(from, sizeof from, "2026-%02d-%02d", 1 + back / 31 % 12, 1 + back % 28);
        std::snprintf(to, sizeof to, "2026-%02d-%02d", 1 + back / 31 % 12, 2 + back % 28);
        sqlite3_bind_text(day, 1, from, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(day, 2, to, -1, SQLITE_TRANSIENT);
        while (sqlite3_step(day) == SQLITE_ROW) {
        }
        sqlite3_reset(day);
        std::snprintf(to, sizeof to, "2026-%02d-28", 1 + back / 31 % 12);
        std::snprintf(from, sizeof from, "2026-%02d-01", 1 + back / 31 % 12);
        sqlite3_bind_text(month, 1, from, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(month, 2, to, -1, SQLITE_TRANSIENT);
        while (sqlite3_step(month) == SQLITE_ROW) {
        }
        sqlite3_reset(month);
    }
}
