/*
 * Rounds numbers so that they add up to a whole. The first roundedParts derives that whole from
 * the sum and hands over to the second, which rounds each value down and then deals out the units
 * left; wholePercents feeds it shares of 100.
 */
#include "utils/rounded_parts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

std::vector<long long> roundedParts(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values)
        sum += std::max(0.0, value);
    // Sums of fractions carry noise: 0.1 + 0.2 + 0.2 must round as 0.5 does.
    return roundedParts(values, std::llround(std::round(sum * 1e9) / 1e9));
}

std::vector<long long> roundedParts(const std::vector<double>& values, long long whole) {
    std::vector<long long> parts(values.size());
    std::vector<double> remainders(values.size());
    long long floors = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const double value = std::max(0.0, values[i]);
        parts[i] = static_cast<long long>(std::floor(value));
        remainders[i] = value - double(parts[i]);
        floors += parts[i];
    }
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Stable, so equal remainders keep their input order: three equal shares of 33.3 have floors
    // adding up to 99, and the unit left makes them 34, 33, 33.
    std::stable_sort(order.begin(), order.end(),
                     [&remainders](size_t a, size_t b) { return remainders[a] > remainders[b]; });
    // Only a part with a fraction is rounded up; a whole part stays as it is.
    for (long long left = whole - floors, k = 0; left > 0 && k < static_cast<long long>(order.size()); ++k)
        if (remainders[order[size_t(k)]] > 0) {
            // The single pass gives a part one unit at most; a `whole` below the sum of the floors
            // adds none.
            ++parts[order[size_t(k)]];
            --left;
        }
    return parts;
}

std::vector<long long> wholePercents(const std::vector<double>& parts) {
    double sum = 0;
    for (double part : parts)
        sum += std::max(0.0, part);
    // Avoids dividing by zero below when `parts` is empty or has nothing above 0.
    if (!(sum > 0))
        return std::vector<long long>(parts.size(), 0);
    std::vector<double> shares;
    shares.reserve(parts.size());
    for (double part : parts)
        shares.push_back(std::max(0.0, part) / sum * 100.0);
    return roundedParts(shares);
}
