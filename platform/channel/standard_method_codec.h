#pragma once

#include "platform/channel/method_call.h"
#include "platform/channel/method_reply.h"

#include <QByteArray>

#include <optional>

// The method codec both sides of a channel speak, over CBOR:
//   call    [method, arguments]
//   success [0, value]
//   error   [1, code, message, details]
//   and the empty message for "not implemented".
class StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall& call);
    // None when the message is not a call.
    static std::optional<MethodCall> decodeMethodCall(const QByteArray& message);

    static QByteArray encodeSuccessEnvelope(const QCborValue& value);
    static QByteArray encodeErrorEnvelope(const QString& code, const QString& message,
                                          const QCborValue& details = QCborValue(QCborValue::Null));
    // The empty message decodes as not implemented; a malformed one as the error "invalid_envelope".
    static MethodReply decodeEnvelope(const QByteArray& envelope);
};
