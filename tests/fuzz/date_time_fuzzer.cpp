// The ISO-8601 reader on any text: never crashes, and a text it reads writes back to a text that
// reads as the same instant.
#include "models/date_time.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<DateTime> parsed = DateTime::parse(text);
    if (!parsed)
        return 0;
    const std::optional<DateTime> again = DateTime::parse(parsed->toIso8601());
    if (!again || again->microsecondsSinceEpoch() != parsed->microsecondsSinceEpoch())
        std::abort();
    return 0;
}
