#include "services/integrations/import_service_descriptor.h"

namespace {

using Store = ImportServiceDescriptor::Store;

ImportServiceDescriptor::Entry secret(const char* key) {
    return {QString::fromLatin1(key), Store::credentials};
}
ImportServiceDescriptor::Entry preference(const char* key) {
    return {QString::fromLatin1(key), Store::preferences};
}

// A service whose one credential is its token, with the account name beside it.
ImportServiceDescriptor tokenService(const char* id, const char* name, const char* token,
                                     std::vector<ImportServiceDescriptor::Entry> more,
                                     const char* accountName, const char* apiBase) {
    std::vector<ImportServiceDescriptor::Entry> entries{secret(token)};
    entries.insert(entries.end(), more.begin(), more.end());
    entries.push_back(preference(accountName));
    return {
        QString::fromLatin1(id),      QString::fromLatin1(name),        std::move(entries),
        {QString::fromLatin1(token)}, QString::fromLatin1(accountName), QUrl(QString::fromLatin1(apiBase))};
}

} // namespace

bool ImportServiceDescriptor::isCredential(const QString& key) const {
    for (const Entry& entry : entries)
        if (entry.key == key)
            return entry.store == Store::credentials;
    return false;
}

QStringList ImportServiceDescriptor::credentialKeys() const {
    QStringList keys;
    for (const Entry& entry : entries)
        if (entry.store == Store::credentials)
            keys << entry.key;
    return keys;
}

namespace ImportServices {

const ImportServiceDescriptor& asana() {
    static const ImportServiceDescriptor d =
        tokenService("asana", "Asana", "asana_token", {}, "asana_name", "https://app.asana.com");
    return d;
}

const ImportServiceDescriptor& github() {
    static const ImportServiceDescriptor d =
        tokenService("github", "GitHub", "github_token", {}, "github_username", "https://api.github.com");
    return d;
}

// Jira lives on the user's own site: it has no API address of its own.
const ImportServiceDescriptor& jira() {
    static const ImportServiceDescriptor d{QStringLiteral("jira"),
                                           QStringLiteral("Jira"),
                                           {preference("jira_site_url"), preference("jira_email"),
                                            secret("jira_token"), preference("jira_name")},
                                           {QStringLiteral("jira_token")},
                                           QStringLiteral("jira_name"),
                                           QUrl()};
    return d;
}

const ImportServiceDescriptor& linear() {
    static const ImportServiceDescriptor d =
        tokenService("linear", "Linear", "linear_token", {}, "linear_name", "https://api.linear.app");
    return d;
}

const ImportServiceDescriptor& monday() {
    static const ImportServiceDescriptor d =
        tokenService("monday", "Monday", "monday_token", {preference("monday_user_id")}, "monday_name",
                     "https://api.monday.com");
    return d;
}

const ImportServiceDescriptor& notion() {
    static const ImportServiceDescriptor d =
        tokenService("notion", "Notion", "notion_token", {}, "notion_name", "https://api.notion.com");
    return d;
}

const ImportServiceDescriptor& slack() {
    static const ImportServiceDescriptor d =
        tokenService("slack", "Slack", "slack_token", {}, "slack_name", "https://slack.com");
    return d;
}

// The expiry sits beside its tokens in the credential store, as every service's does.
const ImportServiceDescriptor& teams() {
    static const ImportServiceDescriptor d{QStringLiteral("teams"),
                                           QStringLiteral("Microsoft Teams"),
                                           {secret("teams_access_token"), secret("teams_refresh_token"),
                                            secret("teams_expires_at"), preference("teams_name")},
                                           {QStringLiteral("teams_refresh_token")},
                                           QStringLiteral("teams_name"),
                                           QUrl(QStringLiteral("https://graph.microsoft.com"))};
    return d;
}

const ImportServiceDescriptor& todoist() {
    static const ImportServiceDescriptor d =
        tokenService("todoist", "Todoist", "todoist_token", {preference("todoist_user_id")}, "todoist_name",
                     "https://api.todoist.com");
    return d;
}

const ImportServiceDescriptor& trello() {
    static const ImportServiceDescriptor d{
        QStringLiteral("trello"),
        QStringLiteral("Trello"),
        {secret("trello_api_key"), secret("trello_token"), preference("trello_username")},
        {QStringLiteral("trello_api_key"), QStringLiteral("trello_token")},
        QStringLiteral("trello_username"),
        QUrl(QStringLiteral("https://api.trello.com"))};
    return d;
}

} // namespace ImportServices
