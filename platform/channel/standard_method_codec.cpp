/*
 * Turns method calls and their answers into CBOR arrays and back. Both decoders go through
 * decodeArray, which rejects bytes that do not parse or are not an array, and then check length
 * and element types before reading. Bad input comes back as a value and not as an exception:
 * nullopt for a call, an error reply for an envelope.
 */
#include "platform/channel/standard_method_codec.h"

#include <QCborArray>

namespace {

constexpr qint64 kSuccessTag = 0;
constexpr qint64 kErrorTag = 1;

std::optional<QCborArray> decodeArray(const QByteArray& bytes) {
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !value.isArray())
        return std::nullopt;
    return value.toArray();
}

} // namespace

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    return QCborValue(QCborArray{call.method, call.arguments}).toCbor();
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray& message) {
    const auto array = decodeArray(message);
    if (!array || array->size() != 2 || !array->at(0).isString())
        return std::nullopt;
    return MethodCall{array->at(0).toString(), array->at(1)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const QCborValue& value) {
    return QCborValue(QCborArray{kSuccessTag, value}).toCbor();
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code, const QString& message,
                                                    const QCborValue& details) {
    return QCborValue(QCborArray{kErrorTag, code, message, details}).toCbor();
}

MethodReply StandardMethodCodec::decodeEnvelope(const QByteArray& envelope) {
    // Must precede the CBOR parse, which would turn the empty message into a malformed reply.
    if (envelope.isEmpty())
        return MethodReply::notImplemented();
    const auto array = decodeArray(envelope);
    if (array && array->size() == 2 && array->at(0) == QCborValue(kSuccessTag))
        return MethodReply::success(array->at(1));
    // A null message is accepted and becomes an empty string. [1, "busy", null, null] decodes as
    // the error "busy", while [1, "busy"] has the wrong length and falls through to
    // "invalid_envelope".
    if (array && array->size() == 4 && array->at(0) == QCborValue(kErrorTag) && array->at(1).isString() &&
        (array->at(2).isString() || array->at(2).isNull()))
        return MethodReply::error(array->at(1).toString(), array->at(2).toString(), array->at(3));
    return MethodReply::error(QStringLiteral("invalid_envelope"), QStringLiteral("Malformed reply"));
}
