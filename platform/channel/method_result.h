#pragma once

#include "platform/channel/binary_messenger.h"

#include <QCborValue>
#include <QString>

// The one-shot answer to a method call that a handler receives. The first answer counts; later ones
// are ignored. Destroyed without an answer, it answers "not implemented", so the caller is never left waiting.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    ~MethodResult();
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const QCborValue& value = QCborValue(QCborValue::Null));
    void error(const QString& code, const QString& message, const QCborValue& details = QCborValue(QCborValue::Null));
    void notImplemented();

    bool answered() const { return m_answered; }

private:
    void answer(const QByteArray& envelope);

    BinaryReply m_reply;
    bool m_answered = false;
};
