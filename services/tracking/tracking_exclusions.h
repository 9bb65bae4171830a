#pragma once

#include "models/window_info.h"

#include <QString>
#include <QStringList>

#include <optional>

class PreferencesStore;

// The windows that are never recorded, whatever the rules say: lock screens, private browsing windows,
// and the applications and web domains on the user's exclusion lists (the defaults until the user
// saves a list of their own, even an empty one).
class TrackingExclusions {
  public:
    static inline const QString kBlacklistAppsKey = QStringLiteral("blacklist_apps");
    static inline const QString kBlacklistDomainsKey = QStringLiteral("blacklist_domains");
    static const QStringList& defaultBlacklistApps();
    static const QStringList& defaultBlacklistDomains();

    // The system's lock screen or screen saver, by its exact name.
    static bool isLockScreen(const QString& appName);

    // Reads the lists again.
    void load(const PreferencesStore& preferences);
    // Whether the window, showing `domain` (its extractUrlDomain answer), is private or on a list.
    bool excludes(const WindowInfo& window, const std::optional<QString>& domain) const;

  private:
    QStringList m_apps;    // lower-cased
    QStringList m_domains; // lower-cased
};
