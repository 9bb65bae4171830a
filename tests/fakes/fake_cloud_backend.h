#pragma once

#include "fakes/fake_http_server.h"
#include "fakes/fake_rest_tables.h"
#include "platform/async/clock.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// A stand-in for the hosted cloud backend on 127.0.0.1, in its wire form:
// - "/auth/v1": e-mail sign-up and sign-in, the PKCE authorisation-code flow (the
//   authorize address signs a fixed Google account in and redirects at once; the code
//   exchange checks S256), refresh with rotating refresh tokens, the user, sign-out,
//   password recovery;
// - "/rest/v1/<table>": in-memory tables (FakeRestTables);
// - "/functions/v1/<name>": scripted handlers.
// Every request needs the publishable key in "apikey"; tables and functions take the key
// or an unexpired access token as bearer. Failures can be injected per path, and every
// request is logged. Time comes from the given clock, so tokens expire under a ManualClock.
class FakeCloudBackend {
  public:
    static inline const QString kPublishableKey = QStringLiteral("sb_publishable_fake-test-key");

    // The user and request of a function call.
    using FunctionHandler =
        std::function<ScriptedResponse(const RecordedRequest&, const std::optional<QString>& userId)>;

    explicit FakeCloudBackend(std::shared_ptr<Clock> clock, QString publishableKey = kPublishableKey,
                              quint16 port = 0);

    QString baseUrl() const { return m_server.baseUrl(); }
    quint16 port() const { return m_server.port(); }
    bool isListening() const { return m_server.port() != 0; }
    const QString& publishableKey() const { return m_publishableKey; }

    // --- request log
    const std::vector<RecordedRequest>& requests() const { return m_server.requests(); }
    std::vector<RecordedRequest> requestsTo(const QByteArray& method, const QByteArray& path) const {
        return m_server.requestsTo(method, path);
    }
    void clearRequests() { m_server.clearRequests(); }

    // --- accounts
    // Adds a confirmed e-mail account; returns its user id.
    QString addUser(const QString& email, const QString& password);
    // Whether a sign-up signs the user in at once (true) or waits for the e-mail confirmation.
    void setAutoConfirm(bool autoConfirm) { m_autoConfirm = autoConfirm; }
    void setAccessTokenLifetime(std::int64_t seconds) { m_tokenLifetime = seconds; }
    // The account that the authorize address signs in.
    void setOAuthEmail(const QString& email) { m_oauthEmail = email; }
    int refreshCount() const { return m_refreshCount; }
    const std::vector<QString>& recoveryEmails() const { return m_recoveryEmails; }
    std::optional<QString> userIdForEmail(const QString& email) const;
    // The user of a valid, unexpired access token.
    std::optional<QString> userForAccessToken(const QString& token) const;
    // A session for a known user, as the token endpoint would give it.
    nlohmann::ordered_json issueSession(const QString& userId);

    // --- tables and functions
    FakeRestTables& tables() { return m_tables; }
    void onFunction(const QString& name, FunctionHandler handler) { m_functions[name] = std::move(handler); }

    // --- failure injection, by path without the query; `times` < 0 means for ever
    void failPath(const QByteArray& path, int status, int times = -1,
                  const QByteArray& body = R"({"message":"injected failure"})");
    void dropPath(const QByteArray& path, int times = -1);
    void clearFailures() { m_failures.clear(); }

  private:
    struct User {
        QString id;
        QString email;
        QString password;
        QString createdAt;
        std::optional<QString> lastSignInAt;
        QString provider;
        bool confirmed = true;
    };
    struct AccessToken {
        QString userId;
        std::int64_t expiresAt;
    };
    struct RefreshToken {
        QString userId;
        bool used = false;
    };
    struct PendingCode {
        QString userId;
        QString challenge;
    };
    struct Failure {
        QByteArray path;
        ScriptedResponse response;
        int remaining;
    };

    ScriptedResponse dispatch(const RecordedRequest& request);
    ScriptedResponse auth(const RecordedRequest& request, const QByteArray& endpoint);
    ScriptedResponse token(const RecordedRequest& request, const nlohmann::ordered_json& body);
    ScriptedResponse signUp(const nlohmann::ordered_json& body);
    ScriptedResponse authorize(const RecordedRequest& request);
    // The user of the bearer token: none for the publishable key; an error answer when refused.
    std::optional<ScriptedResponse> checkBearer(const RecordedRequest& request,
                                                std::optional<QString>& userId) const;
    nlohmann::ordered_json userJson(const User& user) const;
    User& createUser(const QString& email, const QString& password, const QString& provider);
    std::int64_t nowSeconds() const;

    std::shared_ptr<Clock> m_clock;
    QString m_publishableKey;
    FakeHttpServer m_server;
    FakeRestTables m_tables;
    std::map<QString, User> m_users; // by id
    std::map<QString, AccessToken> m_accessTokens;
    std::map<QString, RefreshToken> m_refreshTokens;
    std::map<QString, PendingCode> m_codes;
    std::map<QString, FunctionHandler> m_functions;
    std::vector<Failure> m_failures;
    std::vector<QString> m_recoveryEmails;
    bool m_autoConfirm = true;
    std::int64_t m_tokenLifetime = 3600;
    QString m_oauthEmail = QStringLiteral("google.user@example.com");
    int m_refreshCount = 0;
};
