#include "services/repository/supabase_service.h"

#include "platform/log/app_logger.h"
#include "platform/oauth/loopback_redirect_listener.h"

#include <QDesktopServices>

#include <stdexcept>

namespace {

const QString kSupabaseServiceTag = QStringLiteral("SupabaseService");

} // namespace

SupabaseService::SupabaseService(std::shared_ptr<CloudClient> client, std::shared_ptr<Clock> clock,
                                 std::shared_ptr<TimerFactory> timers, UrlOpener openUrl)
    : m_client(std::move(client)), m_clock(clock ? std::move(clock) : SystemClock::shared()),
      m_timers(timers ? std::move(timers) : QtTimerFactory::shared()),
      m_openUrl(openUrl ? std::move(openUrl) : UrlOpener(&SupabaseService::openInBrowser)) {}

std::shared_ptr<CloudClient> SupabaseService::cloud() const {
    auto client = m_client ? m_client : CloudClient::shared();
    if (!client)
        throw std::logic_error("The cloud client is not initialised: configure the repository first.");
    return client;
}

CloudClient& SupabaseService::client() const {
    return *cloud();
}

std::optional<CloudUser> SupabaseService::currentUser() const {
    return cloud()->auth().currentUser();
}

StateStream<AuthState>& SupabaseService::authStateChanges() const {
    return cloud()->auth().authStateChanges();
}

QCoro::Task<void> SupabaseService::signOut() {
    auto auth = cloud()->authClient();
    co_await auth->signOut();
}

QCoro::Task<void> SupabaseService::upsertUserPreferences(nlohmann::ordered_json values) {
    auto client = cloud();
    const std::optional<CloudUser> user = client->auth().currentUser();
    if (!user)
        co_return;
    nlohmann::ordered_json row;
    row["user_id"] = user->id.toStdString();
    for (const auto& [key, value] : values.items())
        row[key] = value;
    // The time of this write, whatever the caller passed.
    row.erase("updated_at");
    row["updated_at"] = m_clock->nowUtc().toIso8601().toStdString();
    co_await client->from(QStringLiteral("user_preferences")).upsert(row, std::nullopt, false);
}

QCoro::Task<void> SupabaseService::signInWithGoogle() {
    auto auth = cloud()->authClient();
    const UrlOpener openUrl = m_openUrl;
    const std::shared_ptr<TimerFactory> timers = m_timers;
    AppLogger::warning(kSupabaseServiceTag, QStringLiteral("Native Google Sign-In failed"),
                       ErrorInfo(QStringLiteral("UnsupportedError"),
                                 QStringLiteral("Native Google Sign-In is not available on this platform")));
    AppLogger::debug(kSupabaseServiceTag,
                     QStringLiteral("Falling back to OAuth Google Sign-In via browser..."));
    co_await signInWithOAuthLoopback(std::move(auth), openUrl, timers);
}

QCoro::Task<bool> SupabaseService::signInWithOAuthLoopback(std::shared_ptr<CloudAuthClient> auth,
                                                           UrlOpener openUrl,
                                                           std::shared_ptr<TimerFactory> timers) {
    // Closed (open connections dropped) by its destructor on every way out of here.
    LoopbackRedirectListener listener(kCallbackPath);
    if (!listener.listen())
        throw std::runtime_error("Could not open the sign-in listener on 127.0.0.1");
    const QString redirect = QStringLiteral("http://127.0.0.1:%1").arg(listener.port()) + kCallbackPath;
    if (!openUrl(auth->getOAuthSignInUrl(QStringLiteral("google"), redirect)))
        co_return false;
    const std::optional<QUrlQuery> query = co_await listener.waitForRequest(
        std::chrono::duration_cast<std::chrono::milliseconds>(kBrowserSignInLimit), *timers);
    if (!query)
        co_return false;
    const QString code = query->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    listener.respond(
        "text/html; charset=utf-8",
        signInResultPage(
            code.isEmpty()
                ? QStringLiteral("Sign-in was cancelled. You can close this tab and return to Quarn.")
                : QStringLiteral("You can close this tab and return to Quarn.")));
    if (code.isEmpty())
        co_return false;
    co_await auth->exchangeCodeForSession(code);
    co_return true;
}

QCoro::Task<CloudSession> SupabaseService::signInWithPassword(QString email, QString password) {
    auto auth = cloud()->authClient();
    co_return co_await auth->signInWithPassword(email, password);
}

QCoro::Task<SignUpResult> SupabaseService::signUp(QString email, QString password, QString redirectTo) {
    auto auth = cloud()->authClient();
    co_return co_await auth->signUp(email, password, redirectTo);
}

QCoro::Task<void> SupabaseService::resetPasswordForEmail(QString email, QString redirectTo) {
    auto auth = cloud()->authClient();
    co_await auth->resetPasswordForEmail(email, redirectTo);
}

bool SupabaseService::openInBrowser(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}
