#pragma once

#include <QString>

#include <exception>
#include <optional>

// Why a user's change could not be stored, in plain words ("the disk is full"), for the message that
// says so. None when the change was stored here and only the cloud did not take it yet (it stays
// queued and goes out later): the user's change is not lost then.
std::optional<QString> localWriteFailureReason(std::exception_ptr failure);

#include <QCoroTask>

#include <functional>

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
