/*
 * Pins name-based ids to a known value and random ids to their written form.
 */
#include "utils/uuid.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace uuid_test {

TEST(Uuid, NameBasedIdsAreStableUrlNamespaceV5) {
    // A fixed id catches a changed namespace or hash, which comparing two calls would miss.
    EXPECT_EQ(Uuid::v5(QStringLiteral("quarn:hourly_category_aggregate:u1:2026-03-02T09:45:00.000Z:4")),
              QStringLiteral("bd5aa2fc-39b3-5fb4-b80b-1992d03f2b27"));
    EXPECT_EQ(Uuid::v5(QStringLiteral("quarn:x")), Uuid::v5(QStringLiteral("quarn:x")));
}

TEST(Uuid, RandomIdsAreLowerCaseV4AndDiffer) {
    // The 4 is the version, and [89ab] holds the variant bits 10.
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString a = Uuid::v4();
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, Uuid::v4());
}

} // namespace uuid_test
