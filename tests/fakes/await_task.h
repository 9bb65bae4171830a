#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

// How long a wait goes on before the test calls it hung. Only a hang should meet it: a machine busy with
// other work (a build, a busy loop on the test's one core) stretches a test's waits many times over, and a
// wait that holds returns as soon as it does.
inline constexpr int kHungAfterMs = 180000;

// Runs the event loop until the task finishes and returns its result (or rethrows).
template <typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = kHungAfterMs) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = 0;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("awaitTask: timed out");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs the event loop until `done` holds (looked at every millisecond), at most `timeoutMs`: for work
// that ends on a turn of its own, such as an answer from a worker thread. Whether it held.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = kHungAfterMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start();
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Lets queued events and already-due zero timers run.
inline void processEvents(int rounds = 3) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
