/*
 * Checks the two ways IsoTime reads a time, one throwing on bad text and one returning nothing,
 * and the UTC text it writes.
 */
#include "services/integrations/net/iso_time.h"

#include "fakes/time_zone_guard.h"
#include "models/record_error.h"

#include <gtest/gtest.h>

namespace iso_time_test {

TEST(IsoTime, StrictReadsFailLoudlyAndLenientReadsGiveNone) {
    TimeZoneGuard zone("Europe/Berlin");
    EXPECT_EQ(IsoTime::parse(QStringLiteral("2026-03-01T09:00:00+02:00"), QStringLiteral("event")),
              DateTime::utc(2026, 3, 1, 7));
    // A date without a time means local midnight, so this depends on the zone set above.
    EXPECT_EQ(IsoTime::parse(QStringLiteral("2026-03-01"), QStringLiteral("event")),
              DateTime::local(2026, 3, 1));
    EXPECT_THROW(IsoTime::parse(QStringLiteral("1 March"), QStringLiteral("event")), DateFormatError);

    EXPECT_EQ(IsoTime::read(nlohmann::ordered_json("2026-03-01T07:00:00Z")), DateTime::utc(2026, 3, 1, 7));
    for (const auto& value :
         {nlohmann::ordered_json(), nlohmann::ordered_json(12), nlohmann::ordered_json("soon")})
        EXPECT_FALSE(IsoTime::read(value)) << value.dump();

    // Berlin is one hour ahead of UTC here, so midnight falls at 23:00 the day before.
    EXPECT_EQ(IsoTime::utc(DateTime::local(2026, 3, 2)), QStringLiteral("2026-03-01T23:00:00.000Z"));
}

} // namespace iso_time_test
