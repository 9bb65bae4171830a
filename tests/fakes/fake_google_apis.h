#pragma once

#include "fakes/fake_http_server.h"
#include "services/integrations/google_endpoints.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

// Google's OAuth token and revocation endpoints, the user-info request, the Calendar API and the
// Gmail API on 127.0.0.1, over accounts that the test sets up. Tokens are checked as Google checks
// them (the client's id and secret, the PKCE verifier of a code, a bearer token's account), and
// every token, code and secret it hands out is listed in `secrets`, so that a test can look for
// them where they must not be.
class FakeGoogleApis {
  public:
    using Json = nlohmann::ordered_json;

    static inline const QString kClientId = QStringLiteral("fake-desktop-client.apps.googleusercontent.com");
    static inline const QString kClientSecret = QStringLiteral("GOCSPX-FakeDesktopSecret_0123456789ab");

    struct Calendar {
        QString id;
        std::optional<bool> selected = true; // none: the list item has no "selected"
        std::optional<QString> backgroundColor;
        std::vector<Json> events; // the items answered for any day, in this order
    };
    struct Account {
        QString email;
        std::vector<Calendar> calendars;
        std::vector<Json> starred; // Gmail messages in metadata form, each with its "id"
    };
    struct Tokens {
        QString accessToken;
        QString refreshToken;
    };

    FakeGoogleApis();

    GoogleEndpoints endpoints() const { return GoogleEndpoints::at(QUrl(m_server.baseUrl())); }
    static GoogleOAuthClient client() { return {kClientId, kClientSecret}; }
    FakeHttpServer& server() { return m_server; }

    Account& addAccount(const QString& email);
    Account& account(const QString& email) { return m_accounts.at(email); }

    // Google's consent page: `email` agrees, and the browser is sent back with this code, which is
    // good for one exchange with the verifier of `codeChallenge`.
    QString issueCode(const QString& email, const QString& codeChallenge);
    // The browser on Google's consent page of `authorizeUrl`: `email` agrees (none: the user
    // declines), and the browser follows the redirect to the address's "redirect_uri" with the code
    // or the error, and the address's "state". Answers the page the listener showed.
    QCoro::Task<HttpResponse> consent(QUrl authorizeUrl, std::optional<QString> email);
    // Tokens as an earlier sign-in of `email` left them (for seeding a store).
    Tokens issueTokens(const QString& email);
    // The access tokens handed out so far answer 401 from now on (they expired early).
    void expireAccessTokens(const QString& email);
    // Refresh tokens of `email` are refused from now on.
    void refuseRefresh(const QString& email) { m_refusedRefresh.insert(email); }
    // Token answers leave out "expires_in".
    bool omitExpiresIn = false;
    // Pages of the calendar list, of a calendar's events and of the message list (the request's
    // "maxResults" when smaller).
    int calendarListPageSize = 100;
    int eventPageSize = 250;
    // The status of the user-info answer.
    int userInfoStatus = 200;
    // Answers a Calendar API request of the account whose bearer token came with it, before the
    // answers above; none: those answer (a fake of the primary calendar's writes hooks in here).
    std::function<std::optional<ScriptedResponse>(const QString& email, const RecordedRequest&)> calendarHook;

    QStringList secrets() const;
    std::vector<RecordedRequest> requestsTo(const QByteArray& method, const QByteArray& path) const {
        return m_server.requestsTo(method, path);
    }
    // GET requests to the Calendar and Gmail APIs (user info and token endpoints left out).
    std::vector<RecordedRequest> apiRequests() const;

  private:
    ScriptedResponse answer(const RecordedRequest& request);
    ScriptedResponse token(const RecordedRequest& request);
    Tokens mint(const QString& email, bool withRefresh);
    std::optional<QString> accountOf(const RecordedRequest& request) const;
    static ScriptedResponse page(const std::vector<Json>& all, const char* key, int size,
                                 const RecordedRequest& request);

    struct Code {
        QString email;
        QString challenge;
    };

    FakeHttpServer m_server;
    std::map<QString, Account> m_accounts;
    std::map<QString, Code> m_codes;
    std::map<QString, QString> m_accessTokens;  // token → email
    std::map<QString, QString> m_refreshTokens; // token → email
    std::set<QString> m_expired;
    std::set<QString> m_refusedRefresh;
    QStringList m_secrets;
    int m_serial = 0;
};
