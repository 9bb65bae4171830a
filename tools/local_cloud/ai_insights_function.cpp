#include "tools/local_cloud/ai_insights_function.h"

#include "utils/uuid.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

using Json = nlohmann::ordered_json;

CloudReply jsonAnswer(int status, const Json& body) {
    return CloudReply::json(status, QByteArray::fromStdString(body.dump()));
}

QString textOf(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::int64_t secondsOf(const Json& row) {
    auto it = row.find("duration_seconds");
    return it != row.end() && it->is_number() ? std::max<std::int64_t>(0, it->get<std::int64_t>()) : 0;
}

QString hoursText(std::int64_t seconds) {
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

} // namespace

LocalCloudBackend::FunctionHandler aiInsightsFunction(LocalRestTables& tables) {
    return [&tables](const CloudRequest& request, const std::optional<QString>& userId) -> CloudReply {
        if (!userId)
            return jsonAnswer(401, Json{{"error", "Not signed in"}});
        const Json body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
        const QString date = body.is_object() ? textOf(body, "date") : QString();
        static const QRegularExpression dateKey(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        if (!dateKey.match(date).hasMatch())
            return jsonAnswer(400, Json{{"error", "date must be a day as YYYY-MM-DD"}});

        std::map<QString, std::int64_t> byApp;
        std::int64_t total = 0;
        int switches = 0;
        for (const Json& row : tables.rows(QStringLiteral("sessions"))) {
            if (textOf(row, "user_id") != *userId || !textOf(row, "start_time").startsWith(date))
                continue;
            const std::int64_t seconds = secondsOf(row);
            byApp[textOf(row, "app_name")] += seconds;
            total += seconds;
            ++switches;
        }
        std::vector<std::pair<QString, std::int64_t>> ranked(byApp.begin(), byApp.end());
        std::sort(ranked.begin(), ranked.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });

        QString summary;
        Json tips = Json::array();
        if (ranked.empty()) {
            summary = QStringLiteral("No tracked activity was synced for %1.").arg(date);
            tips.push_back(
                "Turn tracking on and keep the cloud storage option to get a summary of your day.");
        } else {
            summary = QStringLiteral("You tracked %1 across %2 sessions on %3; most of it in %4 (%5).")
                          .arg(hoursText(total))
                          .arg(switches)
                          .arg(date, ranked.front().first, hoursText(ranked.front().second));
            if (switches > 0 && total / switches < 120)
                tips.push_back(
                    "Your sessions were short on average: batch small tasks to switch less often.");
            tips.push_back("Block your longest stretch of focus time in your calendar for tomorrow.");
        }

        Json& rows = tables.rows(QStringLiteral("ai_insights"));
        Json kept = Json::array();
        for (const Json& row : rows)
            if (textOf(row, "user_id") != *userId || textOf(row, "date") != date)
                kept.push_back(row);
        kept.push_back(Json{{"id", Uuid::v4().toStdString()},
                            {"user_id", userId->toStdString()},
                            {"date", date.toStdString()},
                            {"eod_summary", summary.toStdString()},
                            {"productivity_insights", tips}});
        rows = std::move(kept);
        tables.notifyChanged(QStringLiteral("ai_insights"));
        return jsonAnswer(200, Json{{"success", true}, {"date", date.toStdString()}});
    };
}
