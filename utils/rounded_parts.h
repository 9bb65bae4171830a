#pragma once

#include <vector>

// Whole numbers for parts shown beside their whole (minutes of each group and the total, shares of 100 %):
// each part is its value rounded down or up so that the parts add up to the sum of the values rounded to the
// nearest whole number (halves away from zero), which is what the whole shows. The parts that lost most
// to rounding down get the units left (largest remainders; on a tie the earlier part). Negative values
// count as 0.
std::vector<long long> roundedParts(const std::vector<double>& values);
// The same, adding up to `whole` instead (a part of a larger whole, shown already: a group's minutes
// for its categories). Parts never go below their value rounded down nor above it rounded up.
std::vector<long long> roundedParts(const std::vector<double>& values, long long whole);

// The whole shares in percent of `parts` in their sum, adding up to 100 (all 0 when the sum is not above 0).
std::vector<long long> wholePercents(const std::vector<double>& parts);
