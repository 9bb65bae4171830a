/*
 * Turns a day's sessions and the effective categories into the figures the panel draws; the
 * functions are free of state and work on what they are handed. One path ranks applications or
 * websites: sum per key, sort, cut, then colour and scale. The other splits the day:
 * macroDistribution() totals per category id and gathers the ids into groups, and breakdown()
 * later reads both again for one group. Group indices are positions in the sorted `groups`, so
 * they are valid only for the distribution they were taken from.
 */
#include "controllers/dashboard/dashboard_figures.h"

#include "controllers/categories/category_color.h"
#include "services/metrics/chart_data_helper.h"
#include "services/metrics/usage_totals.h"
#include "utils/duration_text.h"
#include "utils/rounded_parts.h"

#include <algorithm>
#include <cmath>

namespace DashboardFigures {

// The pointer leads into `categories` or into the session itself; it owns nothing and must not
// outlive either.
const Category* effectiveCategoryOf(const AppSession& session, const EffectiveCategories& categories) {
    if (!session.category)
        return nullptr;
    if (session.category->id)
        if (const Category* effective = categories.find(*session.category->id))
            return effective;
    // Reached for a category without id and for an id the effective categories don't know, so a
    // session keeps its own category while `categories` is empty.
    return session.category.get();
}

// The limits are tested from the top down, so the first match decides. 89.6 is still "Strong
// Focus": rounding before the call would lift it a band.
QString focusBand(double score) {
    if (score >= 90)
        return QStringLiteral("Deep Flow");
    if (score >= 75)
        return QStringLiteral("Strong Focus");
    if (score >= 50)
        return QStringLiteral("Solid Focus");
    if (score >= 25)
        return QStringLiteral("Building Momentum");
    return QStringLiteral("Getting Started");
}

// Cutting keeps the number in step with focusBand(): 89.9 shows as 89 beside "Strong Focus", where
// rounding would show 90 with the lower band.
int wholeScore(double score) {
    return int(std::trunc(score));
}

std::vector<TopActivity> topActivities(const std::vector<AppSession>& sessions, TopActivitiesType type,
                                       const EffectiveCategories& categories) {
    // `keys` holds the entries and `indexOf` their positions. Positions stay valid when the vector
    // grows, which pointers to its entries would not.
    std::vector<TopActivity> keys; // in order of first occurrence
    std::map<QString, size_t> indexOf;
    for (const UsageTotals::Use& use : UsageTotals::usesOf(sessions)) {
        const AppSession& session = *use.session;
        if (type == TopActivitiesType::websites && !use.domain)
            continue;
        const QString& key = type == TopActivitiesType::websites ? *use.domain : session.appName;
        const Category* category = effectiveCategoryOf(session, categories);
        // keys.size() is the position a new entry is about to get, so this has to come before the
        // push_back; for a known key the argument is ignored.
        auto [at, isNew] = indexOf.try_emplace(key, keys.size());
        if (isNew)
            keys.push_back(TopActivity{.key = key});
        TopActivity& entry = keys[at->second];
        entry.seconds += use.seconds;
        // A neutral category never replaces a recorded one, while a focus or distraction category
        // does each time. Neutral A, focus B, neutral C, distraction D in this order end with D. A
        // session without category adds its seconds but erases nothing.
        const bool takes = isNew || !entry.hasCategory ||
                           (category && (category->isFocusCategory || category->isDistractionCategory));
        if (takes && category) {
            entry.category = *category;
            entry.hasCategory = true;
        }
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const TopActivity& a, const TopActivity& b) { return a.seconds > b.seconds; });
    // Cutting comes after the sort and before the colouring, so a small total is dropped and no
    // colour is worked out for it.
    if (keys.size() > size_t(kTopActivitiesShown))
        keys.resize(size_t(kTopActivitiesShown));
    // The sort has put the largest total in front. Totals of 3600 and 900 seconds give the
    // fractions 1 and 0.25.
    const double largest = keys.empty() ? 0 : double(keys.front().seconds);
    for (TopActivity& entry : keys) {
        entry.color = ChartDataHelper::getGroupColor(entry.hasCategory ? &entry.category : nullptr);
        entry.fraction = largest > 0 ? double(entry.seconds) / largest : 0;
    }
    return keys;
}

QColor groupColor(const QString& group) {
    if (group == ChartDataHelper::kDeepWork)
        return QColor::fromRgba(0xFF10AC84);
    if (group == ChartDataHelper::kOperations)
        return QColor::fromRgba(0xFF54A0FF);
    if (group == ChartDataHelper::kPersonal)
        return QColor::fromRgba(0xFFFF4757);
    return QColor::fromRgba(0xFF8395A7);
}

// The -1 may be passed on as it is: percentOf() answers 0 for it and breakdown() an empty list.
int MacroDistribution::selectedIndex(int touchedIndex) const {
    if (groups.empty())
        return -1;
    return touchedIndex >= 0 && touchedIndex < int(groups.size()) ? touchedIndex : 0;
}

double MacroDistribution::percentOf(int index) const {
    if (index < 0 || index >= int(groups.size()) || totalSeconds <= 0)
        return 0;
    return double(groups[size_t(index)].seconds) / double(totalSeconds) * 100;
}

std::vector<long long> MacroDistribution::wholePercents() const {
    std::vector<double> seconds;
    for (const GroupShare& group : groups)
        seconds.push_back(double(group.seconds));
    // The leading :: is needed: inside the member of the same name, a plain call would find the
    // member instead of the free function.
    return ::wholePercents(seconds);
}

// The durations go in by the order of `groups`; breakdown() relies on that when it passes a
// group's index along with this result.
DurationsBesideWhole MacroDistribution::shownDurations() const {
    std::vector<qint64> seconds;
    for (const GroupShare& group : groups)
        seconds.push_back(group.seconds);
    return durationsBesideWhole(seconds);
}

MacroDistribution macroDistribution(const std::vector<AppSession>& sessions,
                                    const EffectiveCategories& categories) {
    MacroDistribution result;
    // The map sorts by id, so the order of first occurrence is kept here; it sets the order of the
    // categories within a group.
    std::vector<qint64> idOrder;
    std::map<qint64, Category> categoryOf;
    for (const AppSession& session : sessions) {
        const qint64 seconds = session.durationSeconds.value_or(0);
        // A session without duration counts as 0 and drops out here. As each counted one adds at
        // least 1, a total of 0 further down means that nothing was counted.
        if (seconds < 1 || !session.category || !session.category->id)
            continue;
        const qint64 id = *session.category->id;
        const Category* effective = categories.find(id);
        auto [at, isNew] = result.secondsById.try_emplace(id, 0);
        if (isNew)
            idOrder.push_back(id);
        at->second += seconds;
        // Written again for each session: when the id has no effective category, the last
        // session's own copy is the one kept.
        categoryOf[id] = effective ? *effective : *session.category;
        result.totalSeconds += seconds;
    }
    if (result.totalSeconds <= 0)
        return result;

    std::vector<GroupShare> groups;
    // All four groups start out, in this order, which also decides ties in the stable sort below.
    // The lookup in the next loop relies on getFunctionalGroup() answering one of these names, so
    // a new group has to be added here too.
    for (const QString& name : {ChartDataHelper::kDeepWork, ChartDataHelper::kOperations,
                                ChartDataHelper::kPersonal, ChartDataHelper::kMiscellaneous})
        groups.push_back(GroupShare{.group = name, .color = groupColor(name)});
    for (qint64 id : idOrder) {
        const Category& category = categoryOf[id];
        const QString name = ChartDataHelper::getFunctionalGroup(&category);
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const GroupShare& g) { return g.group == name; });
        group->seconds += result.secondsById[id];
        if (std::none_of(group->categories.begin(), group->categories.end(),
                         [&](const Category& c) { return c.id == category.id; }))
            group->categories.push_back(category);
    }
    // Groups without time go before the sort result is handed out, so that indices count only
    // groups with a share and index 0 is the largest.
    std::erase_if(groups, [](const GroupShare& g) { return g.seconds <= 0; });
    std::stable_sort(groups.begin(), groups.end(),
                     [](const GroupShare& a, const GroupShare& b) { return a.seconds > b.seconds; });
    result.groups = std::move(groups);
    return result;
}

// The group supplies the categories, `secondsById` their time. An index out of range gives no
// lines.
std::vector<BreakdownLine> breakdown(const MacroDistribution& distribution, int groupIndex) {
    std::vector<BreakdownLine> lines;
    if (groupIndex < 0 || groupIndex >= int(distribution.groups.size()))
        return lines;
    for (const Category& category : distribution.groups[size_t(groupIndex)].categories) {
        // A category without id is treated like one that isn't found, and skipped below.
        const auto seconds =
            category.id ? distribution.secondsById.find(*category.id) : distribution.secondsById.end();
        if (seconds == distribution.secondsById.end() || seconds->second <= 0)
            continue;
        lines.push_back(BreakdownLine{.name = category.displayName,
                                      .color = parseHexColor(category.colorHex),
                                      .seconds = seconds->second});
    }
    // Sorting must come before the durations are collected: `shown.parts` is matched to `lines` by
    // position.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const BreakdownLine& a, const BreakdownLine& b) { return a.seconds > b.seconds; });
    // The lines add up to the group's time as the legend shows it.
    std::vector<qint64> seconds;
    for (const BreakdownLine& line : lines)
        seconds.push_back(line.seconds);
    // The whole distribution's shown durations go in, not just this group's seconds, because the
    // group's displayed minutes were settled by rounding it together with the other groups.
    const DurationsBesideWhole shown =
        durationsBesideShownWhole(seconds, distribution.shownDurations(), size_t(groupIndex));
    for (size_t i = 0; i < lines.size(); ++i) {
        BreakdownLine& line = lines[i];
        // 1800 seconds of a 7200-second day read 25.0%, even when the group itself holds only
        // 3600. The divisor is above 0, since a distribution has groups only with a positive
        // total.
        const double percent = double(line.seconds) / double(distribution.totalSeconds) * 100;
        line.valueText = QStringLiteral("%1 (%2%)").arg(shown.parts[i]).arg(percent, 0, 'f', 1);
    }
    return lines;
}

} // namespace DashboardFigures
