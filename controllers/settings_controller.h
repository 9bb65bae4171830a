#pragma once

#include "controllers/screen_toast.h"
#include "controllers/sign_out_sequence.h"
#ifndef Q_MOC_RUN // moc cannot read the C++20 concepts of the provider graph
#include "platform/providers/provider_container.h"
#endif
#include "providers/app_section.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class AppRepository;
class SupabaseService;
class Translations;

// The logic of the settings screen: the account shown, sign-out, the tour replays, the update check,
// clearing the local database and the two links. The page is built from the provider graph and keeps
// the repository and the cloud account service it was built with for its actions.
class SettingsController : public QObject {
    Q_OBJECT
  public:
    static inline const QString kTag = QStringLiteral("SettingsView");

    struct Hooks {
        ToastPresenter toast;
        // Opens the sign-out progress card; none: no card.
        std::function<std::unique_ptr<SignOutProgress>(const QString& text)> showSignOutProgress;
        // Opens an address in the browser; `launchExternalUrl` when unset.
        std::function<void(const QString& url)> openUrl;
        // The steps of clearing the local data, for the application's own by default.
        std::function<QCoro::Task<void>(std::shared_ptr<AppRepository>)> clearAllLocalData;
        std::function<QCoro::Task<void>()> configureRepository;
        // Forgets the sessions kept for a disk that refused them (beside the records of that folder
        // and in the state folder), so that they do not bring cleared time back.
        std::function<void(const QString& databaseFolder)> forgetUnsavedSessions;
        // Reads into the new database what a first start of the account reads, and under the offline
        // modes carries the user's rules over from the former records file (none: it was deleted); true
        // when the shared lists are in, else they are read once the cloud answers.
        std::function<QCoro::Task<bool>(std::shared_ptr<AppRepository>, std::optional<QString> userId,
                                        std::optional<QString> formerRecordsFile)>
            prepareNewDatabase;
        std::function<std::shared_ptr<const Translations>()> translations; // the current locale's when unset
    };

    SettingsController(ProviderContainer& container, Hooks hooks, QObject* parent = nullptr);
    ~SettingsController() override;

    // --- the account card, as of when the page was built ---
    std::optional<QString> email() const { return m_email; }
    // The first two characters of the address in capitals, "U" without one.
    QString initials() const;
    // The address, or "Not logged in".
    QString identityLine() const;
    // Only while the records really go to the cloud.
    bool showsCloudSyncBadge() const;

    // --- actions ---
    QCoro::Task<void> signOut();
    bool isSigningOut() const { return m_signingOut; }
    // Clears the dashboard tour's flag: the shell goes to the dashboard and shows its tour.
    void replayDashboardTour();
    // Clears the section's tour flag and asks the shell to show that section.
    void replaySectionTour(AppSection section);
    QCoro::Task<void> checkForUpdates();
    void openPrivacyPolicy();
    void openTermsOfService();
    // The confirmation's text: where records are kept nowhere else, that they are only on this computer
    // and where the former database will be kept.
    QString resetDialogContent() const;
    // Tracking pauses (the open session is stored), the local databases are deleted, or moved aside
    // where they hold the only copy, and the app starts again on a new database filled as at a first
    // start; true on success. Whatever step fails, the app is left on a configured repository that every
    // service is rebuilt on, files moved aside stay where they are, and the error toast names the
    // failure.
    QCoro::Task<bool> clearLocalData();
    bool isClearingLocalData() const { return m_clearing; }

  signals:
    // A watched value or a running action changed: redraw.
    void changed();

  private:
    std::shared_ptr<const Translations> texts() const;
    void toast(ToastRequest request) const;
    void openUrl(const QString& url) const;

    ProviderContainer& m_container;
    Hooks m_hooks;
    std::optional<QString> m_userId;
    std::optional<QString> m_email;
    std::shared_ptr<SupabaseService> m_supabase;
    std::shared_ptr<AppRepository> m_repository; // none while no repository is configured
    ProviderSubscription m_storageSubscription;
    bool m_signingOut = false;
    bool m_clearing = false;
};
