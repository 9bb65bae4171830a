#pragma once

#include <QCoroTask>

#include <chrono>

// Whether the desktop's keyring (the owner of org.freedesktop.secrets on the session bus) answers at
// all: a keyring that answers a ping while a call to it is still open is busy with something the
// user sees (an unlock prompt); one that does not is stalled, and so is its bus. Asked without
// waiting on the calling thread.
namespace KeyringPresence {

// True when the keyring answered a ping within `bound`. Always false where no Secret Service is used.
QCoro::Task<bool> answers(std::chrono::milliseconds bound);

} // namespace KeyringPresence
