#pragma once

#include "platform/channel/binary_messenger.h"

#include <QHash>
#include <QObject>

// The messenger of one process: both sides run on the same event loop, so a message is handed
// to the channel's handler on the next turn of the loop, and its reply on the turn after.
// A handler that drops its reply object without answering sends the empty reply, so no caller waits forever.
class InProcessMessenger : public QObject, public BinaryMessenger {
    Q_OBJECT
public:
    explicit InProcessMessenger(QObject* parent = nullptr);

    void send(const QString& channel, const QByteArray& message, BinaryReply reply = {}) override;
    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override;

private:
    void deliver(const QString& channel, const QByteArray& message, BinaryReply reply);

    QHash<QString, BinaryMessageHandler> m_handlers;
};
