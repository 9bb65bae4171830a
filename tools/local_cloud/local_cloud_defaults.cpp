/*
 * Turns built-in JSON lists into shared categories and default rules, and finds a category for a
 * window from them. The constructor resolves category names to ids and fills a rule list and three
 * lower-case lookup tables. installInto copies categories and rules into the tables, while
 * classify reads the lookup tables alone. The object is not changed after construction, so builtIn
 * can share one instance.
 */
#include "tools/local_cloud/local_cloud_defaults.h"

#include "platform/probe/active_window.h"
#include "tools/local_cloud/local_rest_tables.h"
#include "utils/uuid.h"

#include <QFile>
#include <QRegularExpression>

#include <set>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

// Null, missing and non-string members all read as empty, which lets criterionKey treat an unset
// column and an absent one alike.
QString memberText(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Throws both for a file that cannot be opened and for malformed JSON, so damaged data stops the
// start instead of giving an empty set of rules.
Json readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing built-in data " + path.toStdString());
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

// Lower-cased words of a name, a domain or a title: runs of letters and digits.
QStringList wordsOf(const QString& text) {
    // Static, so the pattern is compiled once. Letters and digits of any script count: "Foo-Bar 2"
    // gives "foo", "bar" and "2".
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

// A rule's criterion as the engine compares it: application and domain without letter case.
QString criterionKey(const Json& rule) {
    // The line breaks keep the parts from running together, so "ab" with "c" differs from "a" with
    // "bc". The title pattern keeps its case because case has meaning in a regular expression, as
    // in \d and \D.
    return memberText(rule, "app_name").toLower() + QLatin1Char('\n') + memberText(rule, "url_domain").toLower() +
           QLatin1Char('\n') + memberText(rule, "window_title_regex");
}

} // namespace

LocalCloudDefaults::LocalCloudDefaults(Json categories, const Json& rules, const Json& keywords)
    : m_categories(std::move(categories)), m_rules(Json::array()) {
    // A misspelt category name fails here, at construction, rather than leaving a rule that points
    // nowhere.
    const auto idFor = [this](const std::string& name) {
        const std::optional<int> id = categoryIdOf(QString::fromStdString(name));
        if (!id)
            throw std::invalid_argument("unknown category in the default data: " + name);
        return *id;
    };
    // Default rules carry no times: they are nobody's edit.
    const auto addRules = [&](const char* section, const char* column, const char* kind, std::map<QString, int>& index) {
        if (!rules.contains(section))
            return;
        for (const auto& [category, names] : rules.at(section).items()) {
            const int id = idFor(category);
            for (const Json& name : names) {
                const QString value = QString::fromStdString(name.get<std::string>());
                Json row;
                // The id is derived from kind and lower-cased value, so it is the same in every
                // run and installInto can recognise rules it added before. Changing this text
                // would change all ids. The kind separates an application from a domain of the
                // same name.
                row["id"] = Uuid::v5(QStringLiteral("quarn:default_rule:%1:%2").arg(QLatin1String(kind), value.toLower()))
                                .toStdString();
                row["user_id"] = nullptr;
                row["app_name"] = nullptr;
                row["url_domain"] = nullptr;
                // Replaces one of the nulls set above, so each default rule has either an
                // application or a domain. The row keeps the spelling of the data, the index the
                // lower-case form.
                row[column] = value.toStdString();
                row["window_title_regex"] = nullptr;
                row["category_id"] = id;
                m_rules.push_back(std::move(row));
                // emplace keeps the first entry, so a name listed under two categories is
                // classified by the earlier one.
                index.emplace(value.toLower(), id);
            }
        }
    };
    addRules("applications", "app_name", "application", m_applications);
    addRules("domains", "url_domain", "domain", m_domains);
    for (const auto& [category, words] : keywords.items()) {
        const int id = idFor(category);
        // classify looks up single words, so an entry containing a space or hyphen would not
        // match. Here too the first category wins for a repeated word.
        for (const Json& word : words)
            m_keywords.emplace(QString::fromStdString(word.get<std::string>()).toLower(), id);
    }
}

// Read once, at the first call, and shared from then on. If reading throws, the static stays
// uninitialised and the next call tries again.
std::shared_ptr<const LocalCloudDefaults> LocalCloudDefaults::builtIn() {
    static const std::shared_ptr<const LocalCloudDefaults> defaults = std::make_shared<const LocalCloudDefaults>(
        readResource(QStringLiteral(":/local_cloud/categories.json")),
        readResource(QStringLiteral(":/local_cloud/default_rules.json")),
        readResource(QStringLiteral(":/local_cloud/keywords.json")));
    return defaults;
}

std::optional<int> LocalCloudDefaults::categoryIdOf(const QString& name) const {
    for (const Json& category : m_categories)
        if (memberText(category, "display_name").compare(name, Qt::CaseInsensitive) == 0)
            return category.at("id").get<int>();
    return std::nullopt;
}

// Adds what is missing and leaves existing rows as they are, so a second run on the same tables
// adds nothing and returns zero counts.
LocalCloudDefaults::Added LocalCloudDefaults::installInto(LocalRestTables& tables) const {
    Added added;
    const QString categories = QStringLiteral("categories");
    std::set<Json> categoryIds;
    tables.forEachRow(categories, [&](const Json& row) {
        if (row.contains("id"))
            categoryIds.insert(row["id"]);
    });
    // insert reports whether the id was new, which also skips an id repeated within the defaults.
    for (const Json& category : m_categories)
        if (categoryIds.insert(category["id"]).second) {
            tables.append(categories, category);
            ++added.categories;
        }

    const QString rules = QStringLiteral("tracking_rules");
    std::set<Json> ruleIds;
    std::set<QString> sharedCriteria;
    tables.forEachRow(rules, [&](const Json& row) {
        if (row.contains("id"))
            ruleIds.insert(row["id"]);
        // Only shared rows, those with a null user_id, block a default rule. A user's own rule for
        // the same application does not keep the shared one from being added for everybody else.
        if (row.contains("user_id") && row["user_id"].is_null())
            sharedCriteria.insert(criterionKey(row));
    });
    // The id is tested first, so a default rule whose row was edited is not added again. The
    // criterion test catches shared rules with another id and duplicates among the defaults.
    for (const Json& rule : m_rules)
        if (!ruleIds.contains(rule["id"]) && sharedCriteria.insert(criterionKey(rule)).second) {
            tables.append(rules, rule);
            ++added.rules;
        }
    return added;
}

// Tries exact names first and single keywords after that; an empty result means that no category
// is known.
std::optional<int> LocalCloudDefaults::classify(const QString& appName, const QString& domain,
                                                const QString& title) const {
    if (domain.isEmpty()) {
        // A browser without a domain gets no category, as its name would otherwise decide for
        // every page.
        if (looksLikeBrowser(appName.toStdString()))
            return std::nullopt;
        if (const auto it = m_applications.find(appName.toLower()); it != m_applications.end())
            return it->second;
    } else {
        // The domain, then each parent domain: a customer's site of a known service counts as the service.
        QString host = domain.toLower();
        // The 0 merely starts the loop with the full host. "a.example.com" is tried as such, then
        // as "example.com", then as "com"; with no dot left, indexOf gives -1 and the loop ends.
        for (qsizetype dot = 0; dot >= 0; dot = host.indexOf(QLatin1Char('.')), host = host.mid(dot + 1))
            if (const auto it = m_domains.find(host); it != m_domains.end())
                return it->second;
    }
    // A browser's name says nothing of the page it shows.
    const QStringList texts = domain.isEmpty() ? QStringList{appName} : QStringList{domain, title};
    // The first word found decides, in reading order, and words of the domain come before those of
    // the title.
    for (const QString& text : texts)
        for (const QString& word : wordsOf(text))
            if (const auto it = m_keywords.find(word); it != m_keywords.end())
                return it->second;
    return std::nullopt;
}
