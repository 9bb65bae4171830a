#include "platform/channel/standard_method_codec.h"

#include <QCborArray>
#include <QCborMap>

#include <gtest/gtest.h>

#include <limits>

namespace standard_method_codec_test {

namespace {

QCborValue nested() {
    QCborMap inner{{QStringLiteral("list"), QCborArray{1, QStringLiteral("two"), QCborValue(QCborValue::Null), 3.5}},
                   {QStringLiteral("empty"), QCborMap()}};
    return QCborMap{{QStringLiteral("inner"), inner},
                    {QStringLiteral("flags"), QCborArray{true, false}},
                    {7, QStringLiteral("integer key")}};
}

TEST(StandardMethodCodec, CallsAndSuccessRepliesRoundTripEveryValueKind) {
    const std::vector<std::pair<const char*, QCborValue>> cases{
        {"null", QCborValue(QCborValue::Null)},
        {"undefined", QCborValue()},
        {"bool", QCborValue(true)},
        {"int64 max", QCborValue(std::numeric_limits<qint64>::max())},
        {"int64 min", QCborValue(std::numeric_limits<qint64>::min())},
        {"zero", QCborValue(0)},
        {"double", QCborValue(-0.125)},
        {"unicode text", QCborValue(QStringLiteral("Grüße, 東京 🦊"))},
        {"empty text", QCborValue(QString(""))},
        {"bytes", QCborValue(QByteArray("\x00\xff\x10", 3))},
        {"nested maps and lists", nested()},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        const auto call = StandardMethodCodec::decodeMethodCall(
            StandardMethodCodec::encodeMethodCall({QStringLiteral("método"), value}));
        ASSERT_TRUE(call.has_value());
        EXPECT_EQ(call->method, QStringLiteral("método"));
        EXPECT_EQ(call->arguments, value);

        const MethodReply reply = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(value));
        ASSERT_EQ(reply.kind, MethodReply::Kind::success);
        EXPECT_EQ(reply.value, value);
    }
}

TEST(StandardMethodCodec, ErrorEnvelopeCarriesCodeMessageAndDetails) {
    const QByteArray bytes = StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("UNAVAILABLE"),
                                                                     QStringLiteral("No foreground window"));
    EXPECT_EQ(QCborValue::fromCbor(bytes),
              QCborValue(QCborArray{1, QStringLiteral("UNAVAILABLE"), QStringLiteral("No foreground window"),
                                    QCborValue(QCborValue::Null)}));
    const MethodReply reply = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("E"), QStringLiteral("m"), nested()));
    ASSERT_EQ(reply.kind, MethodReply::Kind::error);
    EXPECT_EQ(reply.errorCode, QStringLiteral("E"));
    EXPECT_EQ(reply.errorMessage, QStringLiteral("m"));
    EXPECT_EQ(reply.errorDetails, nested());
}

TEST(StandardMethodCodec, EnvelopesHaveTheSharedWireForm) {
    EXPECT_EQ(QCborValue::fromCbor(StandardMethodCodec::encodeMethodCall({QStringLiteral("quitApp"), {}})),
              QCborValue(QCborArray{QStringLiteral("quitApp"), QCborValue()}));
    EXPECT_EQ(QCborValue::fromCbor(StandardMethodCodec::encodeSuccessEnvelope(QCborValue(QCborValue::Null))),
              QCborValue(QCborArray{0, QCborValue(QCborValue::Null)}));
}

TEST(StandardMethodCodec, EmptyReplyIsNotImplementedAndGarbageIsAnError) {
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(QByteArray()).kind, MethodReply::Kind::notImplemented);
    for (const QByteArray& garbage : {QByteArray("\xff\x01", 2), QCborValue(QCborArray{2, 3}).toCbor(),
                                      QCborValue(QCborArray{1, 5, 6, 7}).toCbor(), QCborValue(42).toCbor()}) {
        const MethodReply reply = StandardMethodCodec::decodeEnvelope(garbage);
        EXPECT_EQ(reply.kind, MethodReply::Kind::error);
        EXPECT_EQ(reply.errorCode, QStringLiteral("invalid_envelope"));
    }
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(QCborValue(QCborArray{1, 2}).toCbor()).has_value());
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(QByteArray()).has_value());
}

} // namespace

} // namespace standard_method_codec_test
