/*
 * Encodes a handler's outcome and passes it to the reply callback at most once, the destructor
 * filling in when nothing was answered.
 */
#include "platform/channel/method_result.h"

#include "platform/channel/standard_method_codec.h"

MethodResult::MethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}

MethodResult::~MethodResult() { notImplemented(); }

void MethodResult::success(const QCborValue& value) { answer(StandardMethodCodec::encodeSuccessEnvelope(value)); }

void MethodResult::error(const QString& code, const QString& message, const QCborValue& details) {
    answer(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() { answer(QByteArray()); }

void MethodResult::answer(const QByteArray& envelope) {
    if (m_answered)
        return;
    // Set before the callback runs, so an answer given from inside it is ignored.
    m_answered = true;
    if (m_reply)
        m_reply(envelope);
}
