#include "services/tracking/tracking_exclusions.h"

#include "platform/prefs/preferences_store.h"

namespace {

bool isPrivateTitle(const QString& title) {
    static const QStringList words = {QStringLiteral("incognito"), QStringLiteral("inprivate"),
                                      QStringLiteral("private browsing"), QStringLiteral("private window")};
    const QString lower = title.toLower();
    for (const QString& word : words)
        if (lower.contains(word))
            return true;
    return false;
}

// Held lower-cased, as every probe compares them.
QStringList lowered(QStringList list) {
    for (QString& entry : list)
        entry = entry.toLower();
    return list;
}

} // namespace

const QStringList& TrackingExclusions::defaultBlacklistApps() {
    static const QStringList apps = {QStringLiteral("Keychain Access"), QStringLiteral("1Password"),
                                     QStringLiteral("LastPass"),        QStringLiteral("Bitwarden"),
                                     QStringLiteral("System Settings"), QStringLiteral("System Preferences")};
    return apps;
}

const QStringList& TrackingExclusions::defaultBlacklistDomains() {
    // Banking, payments and the account sign-in page.
    static const QStringList domains = {QStringLiteral("chase.com"), QStringLiteral("bankofamerica.com"),
                                        QStringLiteral("wellsfargo.com"), QStringLiteral("paypal.com"),
                                        QStringLiteral("accounts.google.com")};
    return domains;
}

bool TrackingExclusions::isLockScreen(const QString& appName) {
    static const QStringList names = {QStringLiteral("loginwindow"), QStringLiteral("ScreenSaverEngine"),
                                      QStringLiteral("ScreenSaver"), QStringLiteral("LockApp")};
    return names.contains(appName); // exact: "lockapp" is an ordinary application
}

void TrackingExclusions::load(const PreferencesStore& preferences) {
    // A stored empty list stays empty; only a missing key gives the defaults.
    m_apps = lowered(preferences.getStringList(kBlacklistAppsKey).value_or(defaultBlacklistApps()));
    m_domains = lowered(preferences.getStringList(kBlacklistDomainsKey).value_or(defaultBlacklistDomains()));
}

bool TrackingExclusions::excludes(const WindowInfo& window, const std::optional<QString>& domain) const {
    if (isPrivateTitle(window.windowTitle))
        return true;
    const QString app = window.appName.toLower();
    for (const QString& entry : m_apps)
        if (app.contains(entry)) // equal or contained; an empty entry excludes everything
            return true;
    if (domain) {
        for (const QString& entry : m_domains) // the domain and its subdomains only
            if (*domain == entry || domain->endsWith(QLatin1Char('.') + entry))
                return true;
    }
    return false;
}
