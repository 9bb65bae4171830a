#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/cloud_client.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The system's one door to the cloud account: who is signed in, the account's state
// changes, sign-in (Google through the browser, e-mail and password), sign-out and the
// user's preferences row.
class SupabaseService {
  public:
    // Opens a URL outside the application; false when it could not.
    using UrlOpener = std::function<bool(const QUrl&)>;

    static inline const QString kCallbackPath = QStringLiteral("/login-callback");
    static constexpr std::chrono::seconds kBrowserSignInLimit{300};

    // Without a client every member reads the process-wide one (CloudClient::shared()).
    explicit SupabaseService(std::shared_ptr<CloudClient> client = {}, std::shared_ptr<Clock> clock = {},
                             std::shared_ptr<TimerFactory> timers = {}, UrlOpener openUrl = {});

    CloudClient& client() const;
    std::optional<CloudUser> currentUser() const;
    // A new listener first receives the latest state.
    StateStream<AuthState>& authStateChanges() const;

    QCoro::Task<void> signOut();
    // Writes the signed-in user's row of "user_preferences"; nothing when signed out.
    QCoro::Task<void> upsertUserPreferences(nlohmann::ordered_json values);
    // There is no native Google sign-in on this platform: the browser sign-in runs.
    // Completes whether or not a session was made.
    QCoro::Task<void> signInWithGoogle();

    // The browser sign-in: a one-shot listener on 127.0.0.1 receives the redirect with the
    // authorisation code. True when a session was made.
    static QCoro::Task<bool> signInWithOAuthLoopback(std::shared_ptr<CloudAuthClient> auth, UrlOpener openUrl,
                                                     std::shared_ptr<TimerFactory> timers);

    // The e-mail calls of the sign-in screen.
    QCoro::Task<CloudSession> signInWithPassword(QString email, QString password);
    QCoro::Task<SignUpResult> signUp(QString email, QString password, QString redirectTo = {});
    QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo = {});

    // Opens the URL in the system's default browser.
    static bool openInBrowser(const QUrl& url);

  private:
    std::shared_ptr<CloudClient> cloud() const;

    std::shared_ptr<CloudClient> m_client;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerFactory> m_timers;
    UrlOpener m_openUrl;
};
