#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/channel/method_call.h"
#include "platform/channel/method_reply.h"
#include "platform/channel/method_result.h"

#include <QCborValue>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// A named channel of method calls over a messenger, with the standard method codec.
// The channel object is a light handle: its handler lives in the messenger.
class MethodChannel {
public:
    // The handler may keep the result and answer later (after awaiting something).
    using MethodCallHandler = std::function<void(const MethodCall& call, std::shared_ptr<MethodResult> result)>;
    using ReplyCallback = std::function<void(const MethodReply& reply)>;

    explicit MethodChannel(QString name, BinaryMessenger* messenger = BinaryMessenger::defaultInstance());

    const QString& name() const { return m_name; }

    // The answer's value. Throws PlatformException for an error answer, and MissingPluginException
    // when nobody handles the channel or the method (also when there is no messenger at all).
    QCoro::Task<QCborValue> invokeMethod(QString method, QCborValue arguments = QCborValue(QCborValue::Null)) const;
    // The same call with the decoded answer handed to a callback (on a later turn of the event loop).
    void invokeMethod(const QString& method, const QCborValue& arguments, ReplyCallback onReply) const;

    // An empty handler removes it. A handler that throws answers with the error "error".
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    QString m_name;
    BinaryMessenger* m_messenger;
};
