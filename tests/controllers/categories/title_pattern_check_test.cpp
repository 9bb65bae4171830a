/*
 * Checks which title patterns are accepted, which are reported as broken, and which are reported
 * because matching them would run too long.
 */
#include "controllers/categories/title_pattern_check.h"

#include <gtest/gtest.h>

namespace title_pattern_check_test {

TEST(TitlePatternCheck, AcceptsOrdinaryPatterns) {
    for (const char* pattern : {".*pulls.*", "^Inbox \\(\\d+\\)", "(ticket|issue)-\\d+", "é[a-z]+", "a|"})
        EXPECT_FALSE(checkTitlePattern(QString::fromUtf8(pattern)).has_value()) << pattern;
}

TEST(TitlePatternCheck, NamesTheFaultOfAPatternThatDoesNotCompile) {
    const auto problem = checkTitlePattern(QStringLiteral("ab([c-"));
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->kind, TitlePatternProblem::Kind::invalid);
    EXPECT_FALSE(problem->message.isEmpty());
    // The pattern has six characters and its fault shows at the end, so 7 is the place just after
    // the last one, counting from 1.
    EXPECT_EQ(problem->position, 7) << "counted in the typed pattern, not in what the tracker adds";
}

TEST(TitlePatternCheck, FlagsPatternsThatRunIntoTheTrackersMatchLimit) {
    // A pattern that sets a high match limit for itself is still reported.
    for (const char* pattern :
         {"(a+)+$", "(\\w+\\s?)+!$", "(a|aa)*b", "(.*a){12}x", "(*LIMIT_MATCH=5000000)(a+)+$",
          "(*UTF)(*UCP)(a+)+$", "(x+x+)+y", "(?:q|qq)*k"})
        EXPECT_EQ(checkTitlePattern(QString::fromUtf8(pattern)).value_or(TitlePatternProblem{}).kind,
                  TitlePatternProblem::Kind::runaway)
            << pattern;
}

} // namespace title_pattern_check_test
