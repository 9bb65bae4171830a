#pragma once

#include "i18n/app_locale.h"
#include "models/data_storage_preference.h"
#include "platform/async/subscription.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsConsentNotifier;
class AnalyticsService;
class AppRepository;
class LocaleStateNotifier;
class OnboardingCompletedNotifier;
class UserPreferencesService;

// The logic of the first-run wizard: five pages (language, role, schedule, privacy and
// storage, done), the answers held until the finish, and the finish sequence. The language
// and the analytics consent take effect when chosen; everything else at the finish.
class OnboardingController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kPageCount = 5;
    static constexpr int kLastPage = kPageCount - 1;
    static inline const QString kScreenName = QStringLiteral("OnboardingScreen");
    static inline const QString kFunnel = QStringLiteral("onboarding");
    static inline const QString kTag = QStringLiteral("OnboardingView");

    enum class Accessibility { unknown, granted, notGranted };

    struct Dependencies {
        AnalyticsService* analytics = nullptr; // none: the process-wide service
        std::shared_ptr<LocaleStateNotifier> locale;
        std::shared_ptr<AnalyticsConsentNotifier> consent;
        // The tracking service's check; without one the permission counts as granted.
        std::function<QCoro::Task<bool>()> checkAccessibilityPermission;
        // The repository in use (it may throw while none is configured).
        std::function<std::shared_ptr<AppRepository>()> repository;
        // The signed-in cloud user's id; none while signed out.
        std::function<std::optional<QString>()> currentUserId;
        std::shared_ptr<UserPreferencesService> userPreferences;
        // Makes a storage mode the one in force and stores it.
        std::function<QCoro::Task<void>(DataStoragePreference)> applyStorageMode;
        std::shared_ptr<OnboardingCompletedNotifier> onboardingCompleted;
        std::function<bool()> isTrackingOn;
        std::function<QCoro::Task<void>()> toggleTracking;
    };

    explicit OnboardingController(Dependencies dependencies, QObject* parent = nullptr);
    ~OnboardingController() override;

    // Funnel step names by page.
    static const QStringList& stepNames();

    int currentPage() const { return m_page; }
    const QString& role() const { return m_role; }
    QTime workStart() const { return m_workStart; }
    QTime workEnd() const { return m_workEnd; }
    // Index 0 is Sunday.
    const std::array<bool, 7>& workDays() const { return m_workDays; }
    Accessibility accessibility() const { return m_accessibility; }
    DataStoragePreference storageMode() const { return m_storageMode; }
    bool isCompleting() const { return m_completing; }
    AppLocale currentLocale() const;
    bool analyticsConsent() const;

    void nextPage();
    void prevPage();
    void selectRole(const QString& role);
    void setWorkStart(QTime time);
    void setWorkEnd(QTime time);
    void toggleWorkDay(int index);
    void selectStorageMode(DataStoragePreference mode);
    void chooseLocale(AppLocale locale);
    void setAnalyticsConsent(bool consent);

    QCoro::Task<void> checkAccessibilityPermission();
    // The finish button. Stops at the first failing step (logged); the button works again
    // afterwards. Runs to its end even when the screen goes away meanwhile.
    QCoro::Task<void> completeOnboarding();

  signals:
    void changed();
    void pageChanged(int page, int previous);
    void localeChanged();
    void consentChanged(bool consent);

  private:
    AnalyticsService& analytics() const;
    void goToPage(int page);
    void setCompleting(bool completing);

    Dependencies m_deps;
    int m_page = 0;
    QString m_role = QStringLiteral("developer");
    QTime m_workStart{9, 0};
    QTime m_workEnd{17, 0};
    std::array<bool, 7> m_workDays{false, true, true, true, true, true, false};
    Accessibility m_accessibility = Accessibility::unknown;
    DataStoragePreference m_storageMode = DataStoragePreference::offlineOnly;
    bool m_completing = false;
    Subscription m_localeSubscription;
    Subscription m_consentSubscription;
};
