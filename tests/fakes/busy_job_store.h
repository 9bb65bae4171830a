#pragma once

#include "fakes/await_task.h"
#include "platform/offline/http_job_store.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

// The queue's disk busy (a slow sync of its file): the store's thread is held by a job until `release`,
// or for ten seconds, when the job gives up. Whatever waits for the store on the window's thread meanwhile
// holds the window until then.
class BusyJobStore {
  public:
    explicit BusyJobStore(HttpJobStore& store) {
        m_busy.emplace(store.later<bool>([state = m_state] {
            std::unique_lock lock(state->mutex);
            state->gaveUp = !state->wake.wait_for(lock, std::chrono::seconds(10), [&] { return state->released; });
            return true;
        }));
    }
    ~BusyJobStore() {
        if (m_busy)
            release();
    }
    BusyJobStore(const BusyJobStore&) = delete;
    BusyJobStore& operator=(const BusyJobStore&) = delete;

    // Lets the store go on; whether the job had given up waiting, as it does when the window was held.
    bool release() {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->released = true;
        }
        m_state->wake.notify_all();
        awaitTask(std::move(*m_busy));
        m_busy.reset();
        return m_state->gaveUp;
    }

    // Turns the event loop until it has turned `count` times (at most 20 s); whether it did.
    static bool turns(int count) {
        int turned = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++turned; });
        ticker.start(0);
        const QDeadlineTimer deadline(std::chrono::seconds(20));
        while (turned < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return turned >= count;
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool released = false;
        bool gaveUp = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::optional<QCoro::Task<bool>> m_busy;
};
