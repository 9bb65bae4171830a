#include "utils/rounded_parts.h"

#include <gtest/gtest.h>

namespace rounded_parts_test {

namespace {

// Parts rounded one by one can pass their rounded whole or fall short of it; these add up to it.
TEST(RoundedParts, AddUpToTheirWholeAsItIsShown) {
    struct Case {
        std::vector<double> values;
        std::vector<long long> parts;
    };
    const Case cases[] = {
        // 6.4 + 4.4 + 3.4 = 14.2 minutes: one by one 6 + 4 + 3 = 13, the whole 14.
        {{6.4, 4.4, 3.4}, {7, 4, 3}},
        // 5.7 + 4.6 + 2.5 = 12.8: one by one 6 + 5 + 3 = 14 against 13.
        {{5.7, 4.6, 2.5}, {6, 5, 2}},
        // Already whole, and an empty part.
        {{6, 0, 4}, {6, 0, 4}},
        // A tie goes to the earlier part.
        {{0.5, 0.5}, {1, 0}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundedParts(c.values), c.parts);
    }
}

// Parts of a part that was shown rounded (a group's categories beside the group's minutes) add up to
// what it showed, up or down, never moving a part by a whole unit.
TEST(RoundedParts, AddUpToAWholeGivenAsShown) {
    struct Case {
        std::vector<double> values;
        long long whole;
        std::vector<long long> parts;
    };
    const Case cases[] = {
        {{2.9, 2.95}, 6, {3, 3}},    // 5.85 shown as 6
        {{2.9, 2.95}, 5, {2, 3}},    // shown as 5, the group having lost to another
        {{0.35, 0.38}, 1, {0, 1}},   // 43 s shown as a minute
        {{3, 2}, 5, {3, 2}},         // whole already
        {{1.5, 1.5}, 9, {2, 2}},     // a whole out of reach: each part is only rounded up
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundedParts(c.values, c.whole), c.parts) << c.whole;
}

// The doughnut's 67 % + 19 % + 15 % = 101 %: shares add up to 100.
TEST(RoundedParts, WholePercentsAddUpToAHundred) {
    EXPECT_EQ(wholePercents({666, 186, 148}), (std::vector<long long>{67, 18, 15}));
    EXPECT_EQ(wholePercents({1, 1, 1}), (std::vector<long long>{34, 33, 33}));
    EXPECT_EQ(wholePercents({0, 0}), (std::vector<long long>{0, 0}));
    long long sum = 0;
    for (long long p : wholePercents({7, 11, 13, 17, 19}))
        sum += p;
    EXPECT_EQ(sum, 100);
}

} // namespace

} // namespace rounded_parts_test
