#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Answers one message; an empty answer means "nobody handles this".
using BinaryReply = std::function<void(const QByteArray& reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// Carries encoded messages between the host and the application code, one handler per channel name.
// Replies always arrive on a later turn of the event loop, never inside send().
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    virtual void send(const QString& channel, const QByteArray& message, BinaryReply reply = {}) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const QString& channel, BinaryMessageHandler handler) = 0;

    // The messenger that channels use when none is given: set once by the application code's entry.
    static BinaryMessenger* defaultInstance();
    static void setDefaultInstance(BinaryMessenger* messenger);
};
