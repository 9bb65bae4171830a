#include "tools/local_cloud/categorization_responder.h"

#include "platform/async/clock.h"
#include "tools/local_cloud/local_cloud_defaults.h"
#include "utils/uuid.h"

namespace {

using Json = nlohmann::ordered_json;

QString requestText(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
}

// Whether the user, or everyone, already has a rule with exactly this one criterion: the poll finds
// that one, and a user's own choice is never replaced.
bool hasRuleFor(const Json& rules, const QString& userId, const char* column, const QString& value) {
    const std::string owner = userId.toStdString();
    for (const Json& rule : rules) {
        const auto user = rule.find("user_id");
        const bool visible = user == rule.end() || user->is_null() || (user->is_string() && *user == owner);
        if (!visible)
            continue;
        const bool sameUser = user != rule.end() && user->is_string();
        const QString stored = requestText(rule, column);
        // Another case of a shared rule's text is not found by the poll's exact look-up.
        if (sameUser ? stored.compare(value, Qt::CaseInsensitive) == 0 : stored == value)
            return true;
    }
    return false;
}

} // namespace

LocalCloudBackend::TableWriteHandler categorizationResponder(LocalRestTables& tables,
                                                             std::shared_ptr<const LocalCloudDefaults> defaults,
                                                             std::shared_ptr<Clock> clock) {
    return [&tables, defaults = std::move(defaults), clock = std::move(clock)](const Json& rows,
                                                                                const QString& userId) {
        if (!rows.is_array())
            return;
        const QString rulesTable = QStringLiteral("tracking_rules");
        Json rules = Json::array();
        tables.forEachRow(rulesTable, [&](const Json& rule) { rules.push_back(rule); });
        for (const Json& request : rows) {
            if (!request.is_object())
                continue;
            const QString appName = requestText(request, "app_name");
            const QString domain = requestText(request, "url_domain").toLower();
            if (appName.isEmpty() && domain.isEmpty())
                continue;
            const std::optional<int> categoryId =
                defaults->classify(appName, domain, requestText(request, "window_title"));
            if (!categoryId)
                continue;
            const char* column = domain.isEmpty() ? "app_name" : "url_domain";
            const QString value = domain.isEmpty() ? appName : domain;
            if (hasRuleFor(rules, userId, column, value))
                continue;
            const QString now = clock->nowUtc().toIso8601();
            Json rule;
            rule["id"] = Uuid::v5(QStringLiteral("quarn:categorized_rule:%1:%2:%3")
                                      .arg(userId, QLatin1String(column), value.toLower()))
                             .toStdString();
            rule["user_id"] = userId.toStdString();
            rule["app_name"] = nullptr;
            rule["url_domain"] = nullptr;
            rule[column] = value.toStdString();
            rule["window_title_regex"] = nullptr;
            rule["category_id"] = *categoryId;
            rule["created_at"] = now.toStdString();
            rule["updated_at"] = now.toStdString();
            rules.push_back(rule);
            tables.append(rulesTable, std::move(rule));
        }
    };
}
