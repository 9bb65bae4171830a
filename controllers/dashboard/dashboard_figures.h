#pragma once

#include "models/app_session.h"
#include "models/category.h"
#include "services/tracking/effective_categories.h"
#include "utils/duration_text.h"

#include <QColor>
#include <QString>

#include <map>
#include <vector>

// The figures of today's dashboard panel, derived from the read models at each update: the ranked
// applications and websites and the split of the day over the functional groups. Nothing here is
// stored; a refresh derives everything again.
namespace DashboardFigures {

// The session's own category, replaced by the effective category of the same id; null without one.
const Category* effectiveCategoryOf(const AppSession& session, const EffectiveCategories& categories);

// The focus metrics card's band of an unrounded score: "Deep Flow" from 90, "Strong Focus" from 75,
// "Solid Focus" from 50, "Building Momentum" from 25, else "Getting Started".
QString focusBand(double score);
// The score as the ring shows it: cut toward zero.
int wholeScore(double score);

enum class TopActivitiesType { apps, websites };

struct TopActivity {
    QString key; // the application name or the web domain
    qint64 seconds = 0;
    Category category{}; // decides only the colour
    bool hasCategory = false;
    QColor color{};      // the functional group's colour; the grey-blue without a category
    double fraction = 0; // of the largest total, 0..1
};

inline constexpr int kTopActivitiesShown = 10;

// The ten keys with the largest totals, largest first (ties keep the order of first occurrence).
// A session counts with at least one second; `websites` counts browser sessions by the domain their
// title names and skips the others. A key's category is its first session's, replaced later only
// while none is recorded or by a focus or distraction category.
std::vector<TopActivity> topActivities(const std::vector<AppSession>& sessions, TopActivitiesType type,
                                       const EffectiveCategories& categories);

// One functional group of the day.
struct GroupShare {
    QString group; // ChartDataHelper's group name
    qint64 seconds = 0;
    QColor color{};
    std::vector<Category> categories{}; // by first occurrence, one per id
};

struct MacroDistribution {
    qint64 totalSeconds = 0;
    std::vector<GroupShare> groups;       // the groups with time, largest first
    std::map<qint64, qint64> secondsById; // per category id

    bool isEmpty() const { return totalSeconds <= 0; }
    // The group at `touchedIndex`, or the largest when that is no valid position; -1 without groups.
    int selectedIndex(int touchedIndex) const;
    // The group's share of the day in percent.
    double percentOf(int index) const;
    // The groups' shares as shown, in whole percent: they add up to 100 (largest remainders).
    std::vector<long long> wholePercents() const;
    // The groups' durations and the day's total as shown: the minutes rounded together, so that the
    // groups add up to the total.
    DurationsBesideWhole shownDurations() const;
};

// The day's categorised seconds per functional group. Sessions without seconds, without a category or
// with a category without id are left out.
MacroDistribution macroDistribution(const std::vector<AppSession>& sessions,
                                    const EffectiveCategories& categories);

// The colour of a functional group by its name.
QColor groupColor(const QString& group);

struct BreakdownLine {
    QString name;
    QColor color; // the category's own colour
    qint64 seconds = 0;
    QString valueText{}; // "1h 0m (12.5%)": the share of the whole day, not of the group
};

// The categories of one group with time, largest first (ties keep the order of first occurrence).
std::vector<BreakdownLine> breakdown(const MacroDistribution& distribution, int groupIndex);

} // namespace DashboardFigures
