#pragma once

#include "i18n/app_locale.h"
#include "platform/async/subscription.h"
#include "services/auth/signup_agreement.h"
#include "services/toast/toast_sink.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AnalyticsService;
class DashboardRefreshNotifier;
class EmailAuthForm;
class LocaleStateNotifier;
class SupabaseService;
class UrlLauncher;
struct SignUpResult;

// The logic of the sign-in screen: the sign-in / registering flag and the password rules it
// selects, the agreement line, the language menu, Google sign-in and what follows a
// registration. The screen never moves on by itself: a signed-in user makes the root view
// replace it.
class AuthController : public QObject {
    Q_OBJECT
  public:
    static inline const QString kScreenName = QStringLiteral("AuthScreen");
    static inline const QString kFunnel = QStringLiteral("auth");
    static inline const QString kGoogleStep = QStringLiteral("google_signin_selected");
    static inline const QString kTag = QStringLiteral("AuthView");
    static constexpr std::chrono::milliseconds kSuccessToast{4000};
    static constexpr std::chrono::milliseconds kErrorToast{6000};

    // The work after a registration that clears the offline queue and sets the repository up
    // again (configure, then invalidate its provider).
    using RepositoryResetStep = std::function<QCoro::Task<void>()>;

    struct Dependencies {
        std::shared_ptr<SupabaseService> supabase;
        // The language menu; without it the menu only shows the current language.
        std::shared_ptr<LocaleStateNotifier> locale;
        std::shared_ptr<DashboardRefreshNotifier> refresh;
        // Stops tracking; its own wait is not awaited.
        std::function<void()> stopTracking;
        // Called when a registration completes: takes the repository in use at that moment and
        // gives the reset step, which runs right after the current event.
        std::function<RepositoryResetStep()> prepareRepositoryReset;
        ToastSink toast;
        AnalyticsService* analytics = nullptr; // none: the process-wide service
        UrlLauncher* urlLauncher = nullptr;    // none: the application's launcher
        QString redirectTo;                    // empty: the deep link "<scheme>://login-callback"
    };

    explicit AuthController(Dependencies dependencies, QObject* parent = nullptr);
    ~AuthController() override;

    // The address that e-mail confirmation and password-reset links lead back to.
    static QString loginCallbackAddress();

    EmailAuthForm* form() const { return m_form; }
    // Signing in, and password recovery (reached from there); false while registering.
    bool isSignIn() const;
    std::optional<QString> validatePassword(const QString& password) const;

    // The agreement line's pieces in the current language.
    std::vector<SignupAgreement::Piece> agreementPieces() const { return SignupAgreement::pieces(); }
    void openLink(const QString& url) const;

    AppLocale currentLocale() const;
    void chooseLocale(AppLocale locale);

    // The Google button. A cancelled sign-in ends quietly; another failure shows the error
    // toast while this screen is still there.
    QCoro::Task<void> signInWithGoogle();
    bool isGoogleSignInRunning() const { return m_googleRunning; }

    // What follows a registration, whether or not the user is signed in at once. Works from
    // copies of the dependencies, so it completes after the screen is gone as well.
    static void completeSignUp(const Dependencies& dependencies);

  signals:
    void signInModeChanged(bool isSignIn);
    void localeChanged();

  private:
    AnalyticsService& analytics() const;

    Dependencies m_deps;
    EmailAuthForm* m_form = nullptr;
    bool m_googleRunning = false;
    Subscription m_localeSubscription;
};
