#pragma once

#include "platform/async/clock.h"
#include "tools/local_cloud/cloud_wire.h"
#include "tools/local_cloud/local_rest_tables.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class LocalCloudStore;

// The cloud backend in the hosted service's wire form, for running the app without the hosted
// service and for the tests:
// - "/auth/v1": e-mail sign-up and sign-in, the PKCE authorisation-code flow (the authorize
//   address signs a fixed Google account in and redirects at once; the code exchange checks
//   S256), refresh with rotating refresh tokens, the user, sign-out, password recovery;
//   without auto-confirmation, sign-up "sends" a confirmation mail and recovery a reset mail
//   (onMail), whose links lead to "/auth/v1/verify": random tokens, each for one use until it
//   expires, answered with a 303 to the redirect address carrying a code (when the request sent
//   a PKCE challenge), the session in the fragment, or the error;
// - "/rest/v1/<table>": the tables (LocalRestTables), each user seeing only their own rows;
// - "/functions/v1/<name>": the functions installed with onFunction.
// Every request needs the publishable key in "apikey"; tables and functions take the key or an
// unexpired access token as bearer. Time comes from the given clock. With a store, accounts,
// tokens and rows are kept in it and survive a restart; passwords and tokens are kept only as
// hashes.
class LocalCloudBackend {
  public:
    // The user and request of a function call.
    using FunctionHandler =
        std::function<CloudReply(const CloudRequest&, const std::optional<QString>& userId)>;
    // The rows a signed-in user's insert or upsert stored, after it succeeded.
    using TableWriteHandler = std::function<void(const nlohmann::ordered_json& rows, const QString& userId)>;

    LocalCloudBackend(std::shared_ptr<Clock> clock, QString publishableKey,
                      std::shared_ptr<LocalCloudStore> store = nullptr);
    ~LocalCloudBackend();

    const QString& publishableKey() const { return m_publishableKey; }
    CloudReply handle(const CloudRequest& request);

    // --- accounts
    // Adds a confirmed e-mail account (or gives the existing one of that address); returns its user id.
    QString addUser(const QString& email, const QString& password);
    // Whether a sign-up signs the user in at once (true) or waits for the e-mail confirmation.
    void setAutoConfirm(bool autoConfirm) { m_autoConfirm = autoConfirm; }
    void setAccessTokenLifetime(std::int64_t seconds) { m_tokenLifetime = seconds; }
    // The account that the authorize address signs in.
    void setOAuthEmail(const QString& email) { m_oauthEmail = email; }
    int refreshCount() const { return m_refreshCount; }

    // --- mails
    struct Mail {
        QString to;
        QString type; // "signup" or "recovery"
        QString subject;
        QString link;
    };
    // The address its links start with (the backend as a browser reaches it).
    void setPublicUrl(const QString& url) { m_publicUrl = url; }
    void setMailLinkLifetime(std::int64_t seconds) { m_mailLinkLifetime = seconds; }
    void onMail(std::function<void(const Mail&)> handler) { m_mailHandler = std::move(handler); }
    const std::vector<Mail>& sentMails() const { return m_mails; }
    const std::vector<QString>& recoveryEmails() const { return m_recoveryEmails; }
    std::optional<QString> userIdForEmail(const QString& email) const;
    // The user of a valid, unexpired access token.
    std::optional<QString> userForAccessToken(const QString& token) const;
    // A session for a known user, as the token endpoint would give it.
    nlohmann::ordered_json issueSession(const QString& userId);

    // --- tables and functions
    LocalRestTables& tables() { return m_tables; }
    void onFunction(const QString& name, FunctionHandler handler) { m_functions[name] = std::move(handler); }
    // Work the hosted service does when rows arrive in a table (its triggers).
    void onTableWrite(const QString& table, TableWriteHandler handler) { m_tableWrites[table] = std::move(handler); }

  private:
    struct User {
        QString id;
        QString email;
        QByteArray passwordSalt;
        QByteArray passwordHash; // empty: no password sign-in (an OAuth account)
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
    struct MailToken {
        QString userId;
        QString type;
        QString challenge; // empty: the link carries the session itself
        std::int64_t expiresAt;
    };
    friend class LocalCloudStore;

    CloudReply auth(const CloudRequest& request, const QByteArray& endpoint);
    CloudReply token(const CloudRequest& request, const nlohmann::ordered_json& body);
    CloudReply signUp(const CloudRequest& request, const nlohmann::ordered_json& body);
    CloudReply recover(const CloudRequest& request, const nlohmann::ordered_json& body);
    CloudReply authorize(const CloudRequest& request);
    CloudReply verify(const CloudRequest& request);
    void sendMail(const User& user, const QString& type, const CloudRequest& request,
                  const nlohmann::ordered_json& body);
    // The user of the bearer token: none for the publishable key; an error answer when refused.
    std::optional<CloudReply> checkBearer(const CloudRequest& request, std::optional<QString>& userId) const;
    nlohmann::ordered_json userJson(const User& user) const;
    User& createUser(const QString& email, const QString& password, const QString& provider);
    bool passwordMatches(const User& user, const QString& password) const;
    void signedIn(User& user);
    std::int64_t nowSeconds() const;
    void saveUser(const User& user);
    void saveTokens();

    std::shared_ptr<Clock> m_clock;
    QString m_publishableKey;
    std::shared_ptr<LocalCloudStore> m_store;
    LocalRestTables m_tables;
    std::map<QString, User> m_users;                    // by id
    std::map<QByteArray, AccessToken> m_accessTokens;   // by token hash
    std::map<QByteArray, RefreshToken> m_refreshTokens; // by token hash
    std::map<QString, PendingCode> m_codes;
    std::map<QByteArray, MailToken> m_mailTokens; // by token hash
    std::vector<Mail> m_mails;
    std::function<void(const Mail&)> m_mailHandler;
    QString m_publicUrl = QStringLiteral("http://localhost:54321");
    std::int64_t m_mailLinkLifetime = 3600;
    std::map<QString, FunctionHandler> m_functions;
    std::map<QString, TableWriteHandler> m_tableWrites;
    std::vector<QString> m_recoveryEmails;
    bool m_autoConfirm = true;
    std::int64_t m_tokenLifetime = 3600;
    QString m_oauthEmail = QStringLiteral("google.user@example.com");
    int m_refreshCount = 0;
};
