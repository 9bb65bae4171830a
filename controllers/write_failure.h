#pragma once

#include <QString>

#include <exception>
#include <optional>

// Why a user's change could not be stored, in plain words ("the disk is full"), for the message that
// says so. None when the change was stored here and only the cloud did not take it yet (it stays
// queued and goes out later): the user's change is not lost then.
std::optional<QString> localWriteFailureReason(std::exception_ptr failure);
// Why the cloud did not take a change stored here, in plain words ("the cloud could not be reached");
// none when the failure is not the cloud's.
std::optional<QString> cloudWriteFailureReason(std::exception_ptr failure);

#include "platform/cloud/async_result.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <utility>

// Awaits a write of the user's change; one that could not be stored here is said with `say(reason)`,
// then the failure reaches the caller (which keeps what the user entered).
template <class T>
QCoro::Task<void> storeOrSay(QCoro::Task<T> write, std::function<void(const QString& reason)> say) {
    std::exception_ptr failure;
    try {
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (const std::optional<QString> reason = localWriteFailureReason(failure); reason && say)
        say(*reason);
    std::rethrow_exception(failure);
}

// How a change of the user's is carried out here, whatever the cloud does with it.
struct CarryOut {
    // Says that the change could not be stored here; the failure then reaches the caller.
    std::function<void(const QString& reason)> sayNotStored{};
    // Says, once, that the cloud did not take the change stored here: it stays owed and goes out later.
    std::function<void(const QString& reason)> sayNotSent{};
};

// Stores the user's change here and carries it out at once: `write` is given what to tell once its
// local write stands (see AppRepository::upsert), and `then` (what follows from the change here, such as
// the re-classification after a rule change) starts right then, while the cloud's answer is still to
// come; the cloud's error or silence never holds it back nor skips it. A change that could not be stored
// here is said and reaches the caller, and `then` does not run. Completes once both ended; a failure of
// `then` reaches the caller, after the cloud's error (if any) was said.
template <class T>
QCoro::Task<void> storeHereThen(std::function<QCoro::Task<T>(std::function<void()> storedHere)> write,
                                CarryOut say, std::function<QCoro::Task<void>()> then) {
    struct State {
        AsyncResult<void> stood{};
        bool told = false;
        bool ended = false;
        std::exception_ptr failure{};
    };
    const auto state = std::make_shared<State>();
    const std::function<void()> storedHere = [state] {
        if (!std::exchange(state->told, true))
            state->stood.setValue();
    };
    // Built outside the co_await (GCC 12 destroys a lambda converted inside one twice).
    const auto watch = [](QCoro::Task<T> writing, std::shared_ptr<State> state,
                          std::function<void()> storedHere) -> QCoro::Task<void> {
        try {
            co_await std::move(writing);
        } catch (...) {
            state->failure = std::current_exception();
        }
        state->ended = true;
        storedHere(); // a write that failed before its local write stood ends the wait as well
    };
    QCoro::Task<void> writing = watch(write(storedHere), state, storedHere);
    const AsyncResult<void> stood = state->stood;
    co_await stood;
    if (state->ended && state->failure) {
        if (const std::optional<QString> reason = localWriteFailureReason(state->failure)) {
            if (say.sayNotStored)
                say.sayNotStored(*reason);
            std::rethrow_exception(state->failure);
        }
    }
    std::exception_ptr thenFailure;
    try {
        co_await then();
    } catch (...) {
        thenFailure = std::current_exception();
    }
    co_await std::move(writing);
    if (state->failure)
        if (const std::optional<QString> reason = cloudWriteFailureReason(state->failure); reason && say.sayNotSent)
            say.sayNotSent(*reason);
    if (thenFailure)
        std::rethrow_exception(thenFailure);
}
