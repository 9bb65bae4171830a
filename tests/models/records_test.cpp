/*
 * Checks what the records fill in by themselves when they are built from designated initialisers.
 * A category id left out is taken from the category held, and a given id takes precedence. One
 * table of cases runs through all the record types tested, so a type that departs from the rule
 * shows up by case name.
 */
#include "models/app_session.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "models/task.h"
#include "models/tracking_rule.h"

#include <gtest/gtest.h>

namespace records_test {

namespace {

std::shared_ptr<const Category> category(qint64 id) {
    return std::make_shared<const Category>(Category{.id = id, .displayName = QStringLiteral("Work")});
}

// An empty `given` stands for a caller who leaves the id out; an empty `expected` means that the
// record must end up without one.
struct CategoryIdCase {
    const char* name;
    std::shared_ptr<const Category> category;
    std::optional<qint64> given;
    std::optional<qint64> expected;
};

} // namespace

// Every record that holds a category derives `categoryId` the same way.
TEST(Records, CategoryIdComesFromTheCategoryUnlessGiven) {
    const DateTime t = DateTime::local(2026, 6, 21, 9);
    // The ids 4 and 7 differ on purpose: with equal ids the second case could not tell which
    // source won.
    const std::vector<CategoryIdCase> cases = {
        {"from category", category(4), std::nullopt, 4},
        {"given wins over category", category(4), 7, 7},
        {"neither", nullptr, std::nullopt, std::nullopt},
        {"given without category", nullptr, 7, 7},
    };
    for (const auto& c : cases) {
        // Adds the case name to every failure below, which would otherwise show only the ids.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            AppSession({.appName = "Code", .category = c.category, .categoryId = c.given, .startTime = t})
                .categoryId,
            c.expected);
        EXPECT_EQ(Task({.title = "t", .status = "backlog", .category = c.category, .categoryId = c.given})
                      .categoryId,
                  c.expected);
        EXPECT_EQ(
            HourlyCategoryAggregate({.category = c.category, .categoryId = c.given, .hour = t}).categoryId,
            c.expected);
        EXPECT_EQ(
            HourlyAppAggregate({.appName = "Code", .category = c.category, .categoryId = c.given, .hour = t})
                .categoryId,
            c.expected);
        // The rule is built only when there is a category, so the two null cases say nothing about
        // it.
        if (c.category) {
            EXPECT_EQ(TrackingRule({.category = c.category, .categoryId = c.given}).categoryId, c.expected);
        }
    }
}

TEST(Records, DefaultsOfLeftOutParameters) {
    const HourlyCategoryAggregate aggregate(
        {.id = "a", .hour = DateTime::utc(2026, 6, 21, 9, 15), .durationSeconds = 60});
    EXPECT_EQ(aggregate.switchCount, 0);
    EXPECT_FALSE(aggregate.primaryKey); // set only by the local store

    // Only a start is given, so end and duration must stay unset and not read as zero.
    const AppSession open({.id = "s", .appName = "Code", .startTime = DateTime::local(2026, 6, 21)});
    EXPECT_FALSE(open.endTime);
    EXPECT_FALSE(open.durationSeconds);
    EXPECT_FALSE(open.windowTitle); // absent, not empty
}

} // namespace records_test
