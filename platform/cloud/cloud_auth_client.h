#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/cloud_session.h"
#include "platform/cloud/http_sender.h"
#include "platform/cloud/single_flight.h"
#include "platform/cloud/state_stream.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class CredentialStore;

enum class AuthChangeEvent { initialSession, signedIn, signedOut, tokenRefreshed, userUpdated };

// One change of the account, with the session after it (none when signed out).
struct AuthState {
    AuthChangeEvent event;
    std::optional<CloudSession> session;
};

// A registration: a session when the backend signs the user in at once, else only the
// user, who must confirm the e-mail address first.
struct SignUpResult {
    std::optional<CloudSession> session;
    std::optional<CloudUser> user;
};

// The cloud authentication under "/auth/v1": e-mail and password, the authorisation-code
// flow with PKCE, refresh with rotating refresh tokens and sign-out. The session lives in
// the OS credential store and is announced on a state stream.
// Always held by a shared_ptr: running calls keep the client alive until they end.
class CloudAuthClient : public std::enable_shared_from_this<CloudAuthClient> {
  public:
    static inline const QString kSessionKey = QStringLiteral("cloud_session");
    // The last confirmation or password-reset e-mail asked for here (its verifier, its address and
    // when): its link may arrive after a restart, so it is kept beside the session.
    static inline const QString kEmailLinkVerifierKey = QStringLiteral("cloud_email_link_verifier");
    // How long an e-mail's link is awaited, as long as the backend keeps the link valid.
    static constexpr std::int64_t kEmailLinkLifetimeSeconds = 3600;

    CloudAuthClient(QString baseUrl, QString publishableKey, std::shared_ptr<HttpSender> sender,
                    std::shared_ptr<CredentialStore> credentials, std::shared_ptr<Clock> clock);

    void setHttpSender(std::shared_ptr<HttpSender> sender) { m_sender = std::move(sender); }

    // Reads the stored session and announces the initial state (with or without it).
    QCoro::Task<void> restoreSession();

    const std::optional<CloudSession>& currentSession() const { return m_session; }
    std::optional<CloudUser> currentUser() const;
    // Whether there is a session whose access token has run out (or is about to): by the lifetime the
    // backend gave, from the token's arrival on the monotonic clock, so neither machine's wall clock
    // matters. A session read from the store (its lifetime unknown) is judged once by its `expiresAt`;
    // a backend that refuses its token then has it refreshed (refreshAfterRefused).
    bool isSessionExpired() const;
    // A new listener first receives the latest state.
    StateStream<AuthState>& authStateChanges() { return m_states; }

    QCoro::Task<CloudSession> signInWithPassword(QString email, QString password);
    // Both send a PKCE challenge: the e-mail's link then carries a code that only this machine,
    // holding the verifier, can exchange for a session.
    QCoro::Task<SignUpResult> signUp(QString email, QString password, QString redirectTo = {},
                                     nlohmann::ordered_json data = nlohmann::ordered_json::object());
    QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo = {});
    // The code of a confirmation or password-reset link, exchanged with the kept verifier, which
    // goes once the exchange succeeded.
    QCoro::Task<CloudSession> exchangeEmailLinkCode(QString authCode);
    // The session a link carried in its fragment, taken only while an e-mail asked for here is awaited
    // and only for its address: anyone can send a link with their own account's tokens, and taking it
    // would sign this computer into their account. The access token is checked with the backend,
    // which gives the user, before anything is stored. Any other link fails with the code
    // "link_not_awaited".
    QCoro::Task<CloudSession> signInWithLinkTokens(QString accessToken, QString refreshToken,
                                                   std::optional<std::int64_t> expiresIn,
                                                   std::optional<std::int64_t> expiresAt);

    // The provider's sign-in address for the authorisation-code flow; keeps the verifier
    // of its challenge for `exchangeCodeForSession`.
    QUrl getOAuthSignInUrl(const QString& provider, const QString& redirectTo);
    QCoro::Task<CloudSession> exchangeCodeForSession(QString authCode);

    // Exchanges the refresh token for a new session. Only one refresh runs at a time;
    // callers that arrive meanwhile receive the result of that one. After a refresh that failed (no
    // answer, or the backend's error that is not a refusal), the next one waits: 5 s, twice as long
    // after every further failure, up to 5 min; meanwhile it fails at once with the code "refresh_waits"
    // and asks nothing of the backend.
    QCoro::Task<CloudSession> refreshSession();
    // The backend refused the access token `refused` (401): a refresh, unless the session has
    // another token already (a refresh came meanwhile), which is given then.
    QCoro::Task<CloudSession> refreshAfterRefused(QString refused);
    static constexpr std::int64_t kFirstRefreshWaitMs = 5'000;
    static constexpr std::int64_t kLongestRefreshWaitMs = 300'000;
    // Forgets the session at once, then ends it at the backend.
    QCoro::Task<void> signOut();

  private:
    QCoro::Task<nlohmann::ordered_json> request(const char* method, QString pathAndQuery,
                                                std::optional<nlohmann::ordered_json> body,
                                                std::optional<QString> accessToken = std::nullopt);
    QCoro::Task<CloudSession> refreshOnce();
    QCoro::Task<CloudSession> exchangePkceCode(QString authCode, QString verifier);
    QCoro::Task<void> setSession(CloudSession session, AuthChangeEvent event);
    QCoro::Task<void> removeSession();
    // An e-mail link asked for on this computer.
    struct EmailLink {
        QString verifier;
        QString email;                // empty when kept by an earlier version
        std::int64_t startedAtMs = 0; // when it was asked for
    };
    // A new verifier for an e-mail link to `email`, kept (also in the credential store) before it is
    // sent.
    QCoro::Task<QString> newEmailLinkChallenge(QString email);
    // The e-mail link awaited, from memory or from the credential store; none when none is.
    QCoro::Task<std::optional<EmailLink>> awaitedEmailLink();
    // The awaited link of this verifier is used: forgotten here and in the credential store.
    QCoro::Task<void> forgetEmailLink(QString verifier);
    void refuseWhileSignedIn() const;
    void announce(AuthChangeEvent event) { m_states.add(AuthState{event, m_session}); }

    QString m_baseUrl;
    QString m_publishableKey;
    std::shared_ptr<HttpSender> m_sender;
    std::shared_ptr<CredentialStore> m_credentials;
    std::shared_ptr<Clock> m_clock;
    std::optional<CloudSession> m_session;
    std::optional<QString> m_codeVerifier;
    std::optional<EmailLink> m_emailLink;
    SingleFlight<CloudSession> m_refresh;
    std::int64_t m_sessionArrivedMs = 0; // monotonic, when the current session's token came
    int m_failedRefreshes = 0;           // in a row
    std::int64_t m_refreshWaitsUntilMs = 0;
    StateStream<AuthState> m_states;
};
