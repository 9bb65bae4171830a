#include "platform/channel/method_channel.h"

#include "platform/channel/missing_plugin_exception.h"
#include "platform/channel/platform_exception.h"
#include "platform/channel/standard_method_codec.h"

#include <QCoreApplication>

#include <coroutine>
#include <exception>

namespace {

// Waits for the one reply of a sent message; the reply may come before or after the coroutine suspends.
struct ReplyWait {
    bool done = false;
    MethodReply reply;
    std::coroutine_handle<> waiting;

    void deliver(MethodReply r) {
        reply = std::move(r);
        done = true;
        if (auto handle = std::exchange(waiting, nullptr))
            handle.resume();
    }
};

// A constructor (not aggregate initialisation) and a named local at the co_await: GCC 12
// destroys a brace-initialised temporary awaiter twice.
struct ReplyAwaiter {
    explicit ReplyAwaiter(std::shared_ptr<ReplyWait> w) : wait(std::move(w)) {}
    std::shared_ptr<ReplyWait> wait;
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiting = handle; }
    MethodReply await_resume() const { return std::move(wait->reply); }
};

} // namespace

MethodChannel::MethodChannel(QString name, BinaryMessenger* messenger)
    : m_name(std::move(name)), m_messenger(messenger) {}

void MethodChannel::invokeMethod(const QString& method, const QCborValue& arguments, ReplyCallback onReply) const {
    auto deliver = [onReply = std::move(onReply)](const QByteArray& envelope) {
        if (onReply)
            onReply(StandardMethodCodec::decodeEnvelope(envelope));
    };
    if (!m_messenger) {
        // Nobody to ask: answered like a channel without handler, and just as asynchronously.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [deliver] { deliver(QByteArray()); }, Qt::QueuedConnection);
        return;
    }
    m_messenger->send(m_name, StandardMethodCodec::encodeMethodCall({method, arguments}), deliver);
}

QCoro::Task<QCborValue> MethodChannel::invokeMethod(QString method, QCborValue arguments) const {
    // Everything needed after the suspension is copied now: the channel object may be gone by then.
    const QString channel = m_name;
    auto wait = std::make_shared<ReplyWait>();
    invokeMethod(method, arguments, [wait](const MethodReply& reply) { wait->deliver(reply); });
    ReplyAwaiter awaiter(wait);
    const MethodReply reply = co_await awaiter;
    switch (reply.kind) {
    case MethodReply::Kind::success:
        co_return reply.value;
    case MethodReply::Kind::error:
        throw PlatformException(reply.errorCode, reply.errorMessage, reply.errorDetails);
    case MethodReply::Kind::notImplemented:
        break;
    }
    throw MissingPluginException(method, channel);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (!m_messenger)
        return;
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
            auto result = std::make_shared<MethodResult>(std::move(reply));
            const auto call = StandardMethodCodec::decodeMethodCall(message);
            if (!call) {
                result->error(QStringLiteral("invalid_call"), QStringLiteral("Malformed method call"));
                return;
            }
            try {
                handler(*call, result);
            } catch (const std::exception& e) {
                result->error(QStringLiteral("error"), QString::fromUtf8(e.what())); // ignored when already answered
            }
        });
}
