#pragma once

#include "platform/sqlite/sqlite_worker.h"

#include <QCoroTask>

#include <future>
#include <memory>
#include <utility>

// Holds a SQLite worker's thread with a job that waits until the test opens it: the jobs asked of the
// worker meanwhile wait behind it, so the work that asked for them stays in flight. Opened at the
// latest when it goes (a failing test does not leave the thread waiting); `held` completes once the
// job ran.
class HeldWorker {
  public:
    explicit HeldWorker(SqliteWorker& worker)
        : held(worker.run<int>(worker.batchOfItsOwn(),
                               [opened = m_gate.get_future().share()](SqliteDatabase&, const SqliteWorker::Batch&) {
                                   opened.wait();
                                   return 0;
                               })) {}
    ~HeldWorker() { open(); }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    void open() {
        if (!std::exchange(m_open, true))
            m_gate.set_value();
    }

  private:
    std::promise<void> m_gate; // before `held`, which its job waits on
    bool m_open = false;

  public:
    QCoro::Task<int> held;
};
