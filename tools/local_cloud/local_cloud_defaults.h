#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class LocalRestTables;

// What the hosted service holds for every user, kept as data under `defaults/`: the shared
// categories (no user; 9 is Miscellaneous, 10 is Do Not Track), the default rules (no user) for
// common applications and web domains, and the words by which a categorization request for an
// unknown window is classified.
class LocalCloudDefaults {
  public:
    using Json = nlohmann::ordered_json;

    // `rules`: {"applications": {category name: [names]}, "domains": {category name: [domains]}};
    // `keywords`: {category name: [words]}. Throws std::invalid_argument when a rule or word names
    // a category that is not in `categories`.
    LocalCloudDefaults(Json categories, const Json& rules, const Json& keywords);

    // The data files built into the program.
    static std::shared_ptr<const LocalCloudDefaults> builtIn();

    const Json& categoryRows() const { return m_categories; }
    const Json& ruleRows() const { return m_rules; }

    struct Added {
        int categories = 0;
        int rules = 0;
    };
    // Adds the shared categories and default rules that `tables` lacks: a category whose id is
    // taken, or a rule whose id or criterion a shared rule already has, is left as it is. Rows are
    // never changed or removed, and users' rows are never looked at beyond their ids.
    Added installInto(LocalRestTables& tables) const;

    // The category id for a window that no rule matched: a default rule of the same application
    // (or of the domain or a parent domain), then the first word of the name, the domain and the
    // title that the keyword table knows. None for a browser without a domain (an application rule
    // would hide every domain rule of that browser) and for a window nothing is known of.
    std::optional<int> classify(const QString& appName, const QString& domain, const QString& title) const;

  private:
    std::optional<int> categoryIdOf(const QString& name) const;

    Json m_categories;
    Json m_rules;
    std::map<QString, int> m_applications; // lower-cased name → category id
    std::map<QString, int> m_domains;      // lower-cased domain → category id
    std::map<QString, int> m_keywords;     // lower-cased word → category id
};
