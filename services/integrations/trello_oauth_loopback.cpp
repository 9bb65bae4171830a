#include "services/integrations/trello_oauth_loopback.h"

#include "platform/cloud/async_result.h"
#include "platform/log/app_logger.h"
#include "platform/oauth/loopback_redirect_listener.h"
#include "platform/oauth/pkce.h"
#include "quarn_build_config.h"
#include "services/integrations/net/api_client.h"

#include <stdexcept>

namespace {

const QString kTrelloOauthLoopbackTag = QStringLiteral("TrelloOAuthLoopback");
const QString kDone = QStringLiteral("You can close this tab and return to Quarn.");

using Listener = LoopbackRedirectListener;

QCoro::Task<void> awaitToken(std::shared_ptr<Listener> listener, std::shared_ptr<TimerFactory> timers,
                             std::shared_ptr<AsyncResult<std::optional<QString>>> token) {
    std::optional<QString> received;
    try {
        const std::optional<QUrlQuery> query = co_await listener->waitForRequest(
            std::chrono::duration_cast<std::chrono::milliseconds>(TrelloOAuthLoopback::kSilenceLimit),
            *timers, Listener::Limit::sinceLastRequest);
        if (query) {
            listener->respond("text/html; charset=utf-8", signInResultPage(kDone));
            // A refused sign-in ends the wait at once, without a token.
            if (query->hasQueryItem(QStringLiteral("token")))
                received = query->queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        }
    } catch (const std::exception& e) {
        AppLogger::warning(kTrelloOauthLoopbackTag, QStringLiteral("Trello sign-in failed"),
                           ErrorInfo::fromException(e));
    }
    listener->close();
    token->setValue(received);
}

} // namespace

TrelloOAuthLoopback::TrelloOAuthLoopback(std::shared_ptr<TimerFactory> timers, QUrl authorizeBase,
                                         QString apiKey, std::vector<quint16> ports)
    : m_timers(timers ? std::move(timers) : QtTimerFactory::shared()),
      m_authorizeBase(std::move(authorizeBase)), m_apiKey(std::move(apiKey)), m_ports(std::move(ports)) {}

QString TrelloOAuthLoopback::apiKeyFromBuildSettings() {
    return QStringLiteral(QUARN_TRELLO_API_KEY);
}

QByteArray TrelloOAuthLoopback::handOverPage(const QString& state) {
    // `state` is base64url: it needs no escaping inside the script's string.
    static const QString page = QStringLiteral(
        "<html><head><meta charset=\"utf-8\"><title>Quarn</title></head>"
        "<body style=\"font-family: sans-serif; text-align: center; padding-top: 4em;\">"
        "<p>Connecting to Quarn\u2026</p>"
        "<script>\n"
        "(function () {\n"
        "  var token = new URLSearchParams(window.location.hash.replace(/^#/, '')).get('token');\n"
        "  function show(text) {\n"
        "    var p = document.createElement('p');\n"
        "    p.textContent = text;\n"
        "    document.body.replaceChildren(p);\n"
        "  }\n"
        "  if (!token) {\n"
        "    show('Sign-in was cancelled. You can close this tab and return to Quarn.');\n"
        "    fetch('/?cancelled=1&state=%2');\n"
        "    return;\n"
        "  }\n"
        "  history.replaceState(null, '', '/');\n"
        "  var done = function () { show('%1'); };\n"
        "  fetch('/?token=' + encodeURIComponent(token) + '&state=%2').then(done, done);\n"
        "})();\n"
        "</script></body></html>");
    return page.arg(kDone, state).toUtf8();
}

QCoro::Task<PendingAuthorization> TrelloOAuthLoopback::begin() {
    const QString state = Pkce::generateState();
    auto listener = std::make_shared<Listener>(
        QString(),
        // The token, or word that the user refused the sign-in, from the page that knows the value.
        [state](const QUrlQuery& query) {
            return (query.hasQueryItem(QStringLiteral("token")) || query.hasQueryItem(QStringLiteral("cancelled"))) &&
                   query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state;
        },
        [state](const QUrlQuery& query) -> std::optional<QByteArray> {
            // A token or a refusal without the page's value is forged: no page for it.
            if (query.hasQueryItem(QStringLiteral("token")) || query.hasQueryItem(QStringLiteral("cancelled")))
                return std::nullopt;
            return handOverPage(state);
        });
    QString lastError = QStringLiteral("no port to listen on");
    bool listening = false;
    for (quint16 port : m_ports) {
        listening = listener->listen(port);
        if (listening)
            break;
        // Only a port in use moves on to the next one.
        lastError = listener->errorString();
        if (listener->serverError() != QAbstractSocket::AddressInUseError)
            break;
    }
    if (!listening)
        throw std::runtime_error(
            QStringLiteral("Could not open the Trello sign-in listener: %1").arg(lastError).toStdString());

    const QString returnUrl = QStringLiteral("http://127.0.0.1:%1").arg(listener->port());
    // Two-way sync writes cards back, so the token must allow writing.
    const QUrl authorizeUrl = ApiClient::address(m_authorizeBase, QStringLiteral("/1/authorize"),
                                                 {{QStringLiteral("expiration"), QStringLiteral("never")},
                                                  {QStringLiteral("name"), QStringLiteral("Quarn")},
                                                  {QStringLiteral("scope"), QStringLiteral("read,write")},
                                                  {QStringLiteral("response_type"), QStringLiteral("token")},
                                                  {QStringLiteral("key"), m_apiKey},
                                                  {QStringLiteral("return_url"), returnUrl}});
    auto token = std::make_shared<AsyncResult<std::optional<QString>>>();
    awaitToken(listener, m_timers, token); // runs on by itself; its end completes `token`

    std::weak_ptr<Listener> weakListener = listener;
    PendingAuthorization pending;
    pending.address = authorizeUrl;
    pending.token = token;
    pending.cancel = [weakListener] {
        if (auto open = weakListener.lock())
            open->close();
    };
    co_return pending;
}
