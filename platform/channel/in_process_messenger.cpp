#include "platform/channel/in_process_messenger.h"

#include <QPointer>

#include <memory>

namespace {

// One-shot answer: the first reply wins; one never given becomes the empty reply when the last copy goes.
class PendingReply {
public:
    PendingReply(QPointer<QObject> context, BinaryReply callback)
        : m_context(std::move(context)), m_callback(std::move(callback)) {}
    ~PendingReply() { answer(QByteArray()); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(const QByteArray& reply) {
        if (m_answered)
            return;
        m_answered = true;
        if (!m_callback || !m_context)
            return;
        // Queued, so the caller never runs inside the handler that answered.
        QMetaObject::invokeMethod(
            m_context.data(), [callback = std::move(m_callback), reply] { callback(reply); },
            Qt::QueuedConnection);
    }

private:
    QPointer<QObject> m_context;
    BinaryReply m_callback;
    bool m_answered = false;
};

} // namespace

InProcessMessenger::InProcessMessenger(QObject* parent) : QObject(parent) {}

void InProcessMessenger::send(const QString& channel, const QByteArray& message, BinaryReply reply) {
    QMetaObject::invokeMethod(
        this, [this, channel, message, reply = std::move(reply)]() mutable { deliver(channel, message, std::move(reply)); },
        Qt::QueuedConnection);
}

void InProcessMessenger::setMessageHandler(const QString& channel, BinaryMessageHandler handler) {
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

void InProcessMessenger::deliver(const QString& channel, const QByteArray& message, BinaryReply reply) {
    auto pending = std::make_shared<PendingReply>(QPointer<QObject>(this), std::move(reply));
    const auto handler = m_handlers.value(channel); // looked up now: a handler installed after send() still answers
    if (!handler)
        return; // `pending` goes out of scope: the empty reply
    handler(message, [pending](const QByteArray& answer) { pending->answer(answer); });
}
