#include "tools/local_cloud/ai_insights_function.h"

#include "utils/uuid.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

CloudReply functionAnswer(int status, const Json& body) {
    return CloudReply::json(status, QByteArray::fromStdString(body.dump()));
}

QString textOf(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::int64_t numberOf(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_number() ? std::max<std::int64_t>(0, it->get<std::int64_t>()) : 0;
}

std::optional<std::int64_t> idOf(const Json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

bool flagOf(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_boolean() && it->get<bool>();
}

QString durationText(std::int64_t seconds) {
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

// The caller's rows of a table whose block start ("hour") lies on the date. The backend knows no time
// zone: a block belongs to the date its stored start names.
std::vector<const Json*> rowsOfDay(LocalRestTables& tables, const QString& table, const QString& userId,
                                   const QString& date) {
    std::vector<const Json*> rows;
    tables.forEachRow(table, [&](const Json& row) {
        if (textOf(row, "user_id") == userId && textOf(row, "hour").startsWith(date) &&
            numberOf(row, "duration_seconds") > 0)
            rows.push_back(&row);
    });
    return rows;
}

std::vector<std::pair<QString, std::int64_t>> ranked(const std::map<QString, std::int64_t>& totals) {
    std::vector<std::pair<QString, std::int64_t>> list(totals.begin(), totals.end());
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return list;
}

struct DayInsights {
    QString summary;
    Json recommendations = Json::array();
};

// A plain reading of the day's synced aggregates: how long, how much of it deep work, where most of
// it went and how often the kind of work changed.
DayInsights readDay(LocalRestTables& tables, const QString& userId, const QString& date) {
    const std::vector<const Json*> blocks =
        rowsOfDay(tables, QStringLiteral("hourly_category_aggregates"), userId, date);
    DayInsights out;
    if (blocks.empty()) {
        out.summary = QStringLiteral("No activity was synced for %1.").arg(date);
        return out;
    }
    // The categories the caller sees: shared ones and their own.
    std::map<std::int64_t, const Json*> categories;
    tables.forEachRow(QStringLiteral("categories"), [&](const Json& row) {
        const QString owner = textOf(row, "user_id");
        if (const auto id = idOf(row, "id"); id && (owner.isEmpty() || owner == userId))
            categories[*id] = &row;
    });
    std::map<QString, std::int64_t> byCategory;
    std::int64_t total = 0, deep = 0, switches = 0;
    for (const Json* block : blocks) {
        const std::int64_t seconds = numberOf(*block, "duration_seconds");
        const std::optional<std::int64_t> id = idOf(*block, "category_id");
        const auto category = id ? categories.find(*id) : categories.end();
        const bool known = category != categories.end() && *id != 9 && *id != 10;
        const QString name =
            known ? textOf(*category->second, "display_name") : QStringLiteral("Miscellaneous");
        byCategory[name.isEmpty() ? QStringLiteral("Miscellaneous") : name] += seconds;
        if (known && flagOf(*category->second, "is_focus_category"))
            deep += seconds;
        total += seconds;
        switches += numberOf(*block, "switch_count");
    }
    std::map<QString, std::int64_t> byApp;
    for (const Json* block : rowsOfDay(tables, QStringLiteral("hourly_app_aggregates"), userId, date)) {
        const QString domain = textOf(*block, "url_domain");
        byApp[domain.isEmpty() ? textOf(*block, "app_name") : domain] += numberOf(*block, "duration_seconds");
    }
    const auto topCategory = ranked(byCategory).front();
    const int deepPercent = int(std::lround(100.0 * double(deep) / double(total)));
    out.summary = QStringLiteral("You tracked %1 on %2, %3% of it deep work; most of it went to %4 (%5).")
                      .arg(durationText(total), date)
                      .arg(deepPercent)
                      .arg(topCategory.first, durationText(topCategory.second));
    if (!byApp.empty()) {
        const auto topApp = ranked(byApp).front();
        out.summary += QStringLiteral(" Your most used application or site was %1 (%2).")
                           .arg(topApp.first, durationText(topApp.second));
    }

    if (deepPercent < 50)
        out.recommendations.push_back(
            "Less than half of your tracked time was deep work: block a 90-minute focus "
            "session for tomorrow morning and keep chat closed during it.");
    else
        out.recommendations.push_back(
            QStringLiteral("Deep work made up %1% of your day: keep the same hours free "
                           "for it tomorrow.")
                .arg(deepPercent)
                .toStdString());
    const double switchesPerHour = double(switches) / (double(total) / 3600.0);
    if (switchesPerHour > 6)
        out.recommendations.push_back(
            QStringLiteral("You changed the kind of work about %1 times an hour: batch mail "
                           "and messages into two fixed slots.")
                .arg(int(std::lround(switchesPerHour)))
                .toStdString());
    else
        out.recommendations.push_back(
            "You changed the kind of work rarely: plan your hardest task for the start "
            "of your longest uninterrupted stretch.");
    if (topCategory.first != QLatin1String("Miscellaneous") || byCategory.size() > 1)
        out.recommendations.push_back(
            QStringLiteral("Check that the time in %1 matches what you meant to do today.")
                .arg(topCategory.first)
                .toStdString());
    return out;
}

} // namespace

LocalCloudBackend::FunctionHandler aiInsightsFunction(LocalRestTables& tables) {
    return [&tables](const CloudRequest& request, const std::optional<QString>& userId) -> CloudReply {
        if (!userId)
            return functionAnswer(401, Json{{"error", "Not signed in"}});
        const Json body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
        const QString date = body.is_object() ? textOf(body, "date") : QString();
        static const QRegularExpression dateKey(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        if (!dateKey.match(date).hasMatch())
            return functionAnswer(400, Json{{"error", "date must be a day as YYYY-MM-DD"}});

        const DayInsights insights = readDay(tables, *userId, date);
        // One row per user and day: a new run replaces the day's row.
        const QString insightsTable = QStringLiteral("ai_insights");
        tables.removeIf(insightsTable, [&](const Json& row) {
            return textOf(row, "user_id") == *userId && textOf(row, "date") == date;
        });
        tables.append(insightsTable, Json{{"id", Uuid::v4().toStdString()},
                                          {"user_id", userId->toStdString()},
                                          {"date", date.toStdString()},
                                          {"eod_summary", insights.summary.toStdString()},
                                          {"productivity_insights", insights.recommendations}});
        return functionAnswer(200, Json{{"success", true}, {"date", date.toStdString()}});
    };
}
