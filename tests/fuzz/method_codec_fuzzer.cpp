// The method channel's codec on bytes from the other side of the channel: decoding never crashes,
// and what decodes encodes again to something that decodes alike.
#include "platform/channel/standard_method_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(bytes)) {
        const std::optional<MethodCall> again =
            StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(*call));
        if (!again || again->method != call->method)
            std::abort();
    }
    StandardMethodCodec::decodeEnvelope(bytes);
    return 0;
}
