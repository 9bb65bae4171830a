/*
 * Gets a GitHub access token through the device sign-in. begin() asks for the codes, starts
 * pollForToken() without awaiting it and returns a PendingAuthorization whose token result the
 * polling completes later. Both sides are tied together by a shared Poll, which holds all that the
 * polling needs, so it does not depend on the GithubDeviceAuth object staying alive.
 * pollForToken() decides when to wait and when to stop, while nextAnswer() makes one request,
 * reads it and may change the interval.
 */
#include "services/integrations/github_device_auth.h"

#include "platform/cloud/async_result.h"
#include "platform/log/app_logger.h"
#include "quarn_build_config.h"
#include "services/integrations/net/api_client.h"

namespace {

using Json = nlohmann::ordered_json;

const QString kGithubDeviceAuthTag = QStringLiteral("GithubDeviceAuth");
const QString kGrantType = QStringLiteral("urn:ietf:params:oauth:grant-type:device_code");
constexpr std::chrono::seconds kDefaultInterval{5};
// Added to the current interval when GitHub asks to slow down without naming a new one.
constexpr std::chrono::seconds kSlowDownStep{5};

// GitHub answers both endpoints in form encoding unless JSON is asked for, and the parsing below
// reads JSON only.
HttpRequest acceptingJson(HttpRequest request) {
    request.headers.emplace_back("Accept", "application/json");
    return request;
}

// A number of seconds in the answer, cut to whole seconds; none when absent or no number.
std::optional<std::chrono::seconds> seconds(const Json& answer, const char* key) {
    const std::optional<Json> value = ApiJson::at(answer, {key});
    if (!value || !value->is_number())
        return std::nullopt;
    // The cut goes toward zero: 5.9 gives 5 and 0.5 gives 0. Such a 0 is a present value, so a
    // caller's value_or() does not replace it.
    return std::chrono::seconds(static_cast<qint64>(value->get<double>()));
}

// The timer callback completes a copy of `done` while the coroutine awaits the original, so this
// relies on copies sharing one result. The by-value `timers` and the handle stay in the
// coroutine's frame until the wait is over.
QCoro::Task<void> waitOn(std::shared_ptr<TimerFactory> timers, std::chrono::seconds duration) {
    AsyncResult<void> done;
    const auto handle = timers->singleShot(duration, [done]() mutable { done.setValue(); });
    co_await done;
}

} // namespace

// One running sign-in's polling.
struct GithubDeviceAuth::Poll {
    std::shared_ptr<ApiClient> api;
    Delay delay;
    QString clientId;
    QString deviceCode;
    // The pause before the next request; nextAnswer() changes it for all later rounds when GitHub
    // asks to slow down.
    std::chrono::seconds interval;
    // When absent, no time limit applies: polling goes on until an answer ends it or the user
    // cancels.
    std::optional<std::chrono::seconds> lifetime; // of the device code
    // Shared with the cancel callback given to the caller; the polling reads it after each pause.
    std::shared_ptr<bool> cancelled;
    std::shared_ptr<AsyncResult<std::optional<QString>>> token;
};

// A null `http` is replaced by a client of its own. `delay` must not be empty: calling an empty
// function throws, and the sign-in's token would end in that error at the first pause.
GithubDeviceAuth::GithubDeviceAuth(std::shared_ptr<HttpClient> http, Delay delay, QUrl base, QString clientId)
    : m_http(http ? std::move(http) : std::make_shared<HttpClient>()), m_delay(std::move(delay)),
      m_base(std::move(base)), m_clientId(std::move(clientId)) {}

GithubDeviceAuth::Delay GithubDeviceAuth::timerDelay(std::shared_ptr<TimerFactory> timers) {
    return [timers](std::chrono::seconds duration) { return waitOn(timers, duration); };
}

// The macro has to expand to a string literal, since QStringLiteral accepts nothing else.
QString GithubDeviceAuth::clientIdFromBuildSettings() {
    return QStringLiteral(QUARN_GITHUB_CLIENT_ID);
}

QCoro::Task<PendingAuthorization> GithubDeviceAuth::begin() {
    // The members are copied or used up to here, before the first co_await. Nothing after it reads
    // them, so the object may go away while the request runs.
    auto api = std::make_shared<ApiClient>(m_http, m_base);
    const Delay delay = m_delay;
    const QString clientId = m_clientId;
    const FormFields fields{{QStringLiteral("client_id"), clientId},
                            {QStringLiteral("scope"), QStringLiteral("repo")}};
    const HttpRequest request =
        acceptingJson(formRequest(api->url(QStringLiteral("/login/device/code")), fields));
    const HttpResponse response = co_await api->send(request);
    if (response.status != 200)
        throw GithubDeviceAuthException(
            QStringLiteral("device-code request failed (%1)").arg(response.status));
    // The last argument turns parse exceptions off, so broken JSON gives a discarded value. The
    // body is passed as a range with its exact length.
    const Json answer = Json::parse(response.body.constData(),
                                    response.body.constData() + response.body.size(), nullptr, false);
    const std::optional<QString> deviceCode = ApiJson::text(answer, "device_code");
    const std::optional<QString> userCode = ApiJson::text(answer, "user_code");
    const std::optional<QString> verification = ApiJson::text(answer, "verification_uri");
    // The address is opened in the browser: a web page only.
    const QUrl verificationUri = verification ? QUrl(*verification, QUrl::StrictMode) : QUrl();
    // A missing address is an empty QUrl, which is not valid, so it is refused here together with
    // a missing code. Polling has not started yet, so a throw leaves nothing running.
    if (!deviceCode || !userCode || !verificationUri.isValid() ||
        (verificationUri.scheme() != QLatin1String("https") &&
         verificationUri.scheme() != QLatin1String("http")))
        throw GithubDeviceAuthException(QStringLiteral("malformed device-code response"));

    auto poll = std::make_shared<Poll>();
    poll->api = api;
    poll->delay = delay;
    poll->clientId = clientId;
    poll->deviceCode = *deviceCode;
    poll->interval = seconds(answer, "interval").value_or(kDefaultInterval);
    poll->lifetime = seconds(answer, "expires_in");
    poll->cancelled = std::make_shared<bool>(false);
    poll->token = std::make_shared<AsyncResult<std::optional<QString>>>();
    pollForToken(poll); // runs on by itself; its end completes `token`

    PendingAuthorization pending;
    pending.address = verificationUri;
    pending.userCode = *userCode;
    pending.token = poll->token;
    // Cancelling only sets the flag. The polling notices it after its current pause and then
    // completes the token result with no token.
    pending.cancel = [cancelled = poll->cancelled] { *cancelled = true; };
    co_return pending;
}

// With an interval of 5 s and a lifetime of 15 s, GitHub is asked after 5 and 10 s; at 15 s the
// loop stops without asking. `waited` adds up the pauses only, not the time the requests take.
QCoro::Task<void> GithubDeviceAuth::pollForToken(std::shared_ptr<Poll> poll) {
    try {
        std::optional<QString> token;
        std::chrono::seconds waited{0};
        for (bool again = true; again;) {
            co_await poll->delay(poll->interval);
            // Added before nextAnswer() runs, since that may change the interval and the sum must
            // count the pause just made.
            waited += poll->interval;
            // The code is dead once its lifetime has passed: asking again would only be refused.
            if (*poll->cancelled || (poll->lifetime && waited >= *poll->lifetime))
                break;
            const Answer answer = co_await nextAnswer(poll);
            token = answer.token;
            again = answer.again;
        }
        // No token here means cancelled, expired, refused or unanswered; a waiting caller cannot
        // tell these apart.
        poll->token->setValue(token);
    } catch (...) {
        // Nobody awaits this coroutine, so an exception that left it would be lost and the caller
        // would wait for the token forever.
        poll->token->setError(std::current_exception());
    }
}

QCoro::Task<GithubDeviceAuth::Answer> GithubDeviceAuth::nextAnswer(std::shared_ptr<Poll> poll) {
    // As it stands, without a token and without `again`, the result ends the polling; the early
    // returns on failure rely on that.
    Answer result;
    const FormFields fields{{QStringLiteral("client_id"), poll->clientId},
                            {QStringLiteral("device_code"), poll->deviceCode},
                            {QStringLiteral("grant_type"), kGrantType}};
    const HttpRequest request =
        acceptingJson(formRequest(poll->api->url(QStringLiteral("/login/oauth/access_token")), fields));
    HttpResponse response;
    try {
        // Only a transport failure ends the sign-in quietly. Other exceptions pass to
        // pollForToken() and become the token's error.
        response = co_await poll->api->send(request);
    } catch (const HttpTransportError& e) {
        AppLogger::warning(kGithubDeviceAuthTag, QStringLiteral("GitHub sign-in ended: no answer"),
                           ErrorInfo::fromException(e));
        co_return result;
    }
    if (response.status != 200)
        co_return result;
    const Json answer = Json::parse(response.body.constData(),
                                    response.body.constData() + response.body.size(), nullptr, false);
    // Must come before the object check, because a discarded value is no object either. Unreadable
    // JSON ends without a token, while readable JSON of another kind, such as a list, is thrown.
    if (answer.is_discarded())
        co_return result;
    if (!answer.is_object())
        throw ApiFormatError("GitHub token answer: not a JSON object");
    result.token = ApiJson::text(answer, "access_token");
    if (result.token)
        co_return result;
    // GitHub sends these errors with status 200, so they get past the status check above.
    const std::optional<QString> error = ApiJson::text(answer, "error");
    if (error == QStringLiteral("authorization_pending")) {
        result.again = true;
    } else if (error == QStringLiteral("slow_down")) {
        // The new pace stays in the Poll: from 5 s, an answer naming 12 gives 12 s, and one naming
        // nothing gives 5 + 5 = 10 s.
        poll->interval = seconds(answer, "interval").value_or(poll->interval + kSlowDownStep);
        result.again = true;
    } else {
        // Any other error, or an answer with neither token nor error, leaves `again` false and so
        // ends the polling.
        AppLogger::info(kGithubDeviceAuthTag,
                        QStringLiteral("GitHub sign-in ended: %1")
                            .arg(Http::redactForLog(error.value_or(QStringLiteral("no token")), 80)));
    }
    co_return result;
}
