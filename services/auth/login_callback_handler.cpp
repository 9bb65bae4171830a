/*
 * Carries one deep link from its text to an outcome: parse it, turn errors into a toast, check
 * that nobody is signed in, then trade the code or tokens for a session. Every path ends in one
 * Outcome, and exceptions from the cloud client are caught and mapped to one as well. Refused
 * links and those arriving while signed in are only logged, while failures and successes also
 * raise a toast if a sink was given. Log lines use the described form of the link, never its full
 * text.
 */
#include "services/auth/login_callback_handler.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/log/app_logger.h"
#include "services/auth/login_callback.h"
#include "services/repository/supabase_service.h"

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kLinkToast{8000};

} // namespace

LoginCallbackHandler::LoginCallbackHandler(std::shared_ptr<SupabaseService> supabase, ToastSink toast)
    : m_supabase(std::move(supabase)), m_toast(std::move(toast)) {}

QStringList LoginCallbackHandler::linksIn(const QStringList& arguments) {
    QStringList links;
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1Char('-')) && LoginCallback::looksLikeLink(argument))
            links << argument;
    return links;
}

// The link is taken by value because the coroutine may outlive the caller's string.
QCoro::Task<LoginCallbackHandler::Outcome> LoginCallbackHandler::handle(QString link) {
    const std::optional<LoginCallback> callback = LoginCallback::parse(link);
    const QString described = LoginCallback::describe(link);
    if (!callback) {
        AppLogger::warning(kTag,
                           QStringLiteral("Refused a link that is not a sign-in callback: ") + described);
        co_return Outcome::refused;
    }
    // Local copies live in the coroutine's frame, so nothing after a suspension needs the
    // handler's own members.
    const auto supabase = m_supabase;
    const ToastSink toast = m_toast;
    // Shows the failure toast and returns the outcome to hand back. Capturing by reference works
    // across co_await because the captured locals sit in the same coroutine frame.
    const auto fail = [&](bool expired) {
        if (toast)
            toast(AppToastVariant::error, expired ? t()->auth.link_expired() : t()->auth.link_failed(),
                  kLinkToast);
        return Outcome::failed;
    };
    if (callback->kind == LoginCallback::Kind::error) {
        // The backend's own words are logged (they carry no secret) but not shown: a link from
        // anywhere could put any text there.
        AppLogger::warning(kTag, QStringLiteral("The sign-in link came back with an error"),
                           ErrorInfo(callback->errorCode.isEmpty() ? callback->error : callback->errorCode,
                                     callback->errorDescription));
        co_return fail(callback->isExpiredLink());
    }
    std::shared_ptr<CloudAuthClient> auth;
    // Getting the client can throw while the cloud account is not ready; that ends as an ordinary
    // failure, not as an expired link.
    try {
        auth = supabase->client().authClient();
    } catch (...) {
        AppLogger::warning(kTag, QStringLiteral("A sign-in link arrived before the cloud account was ready"));
        co_return fail(false);
    }
    // A link never replaces the account in use: someone else's link must not switch it.
    if (auth->currentSession()) {
        AppLogger::info(kTag, QStringLiteral("A sign-in link arrived while signed in; it was not used"));
        co_return Outcome::alreadySignedIn;
    }
    CloudSession session;
    // A code and a token pair take different calls but share the error handling below, since both
    // give a CloudSession.
    try {
        if (callback->kind == LoginCallback::Kind::code)
            session = co_await auth->exchangeEmailLinkCode(callback->code);
        else
            session = co_await auth->signInWithLinkTokens(callback->accessToken, callback->refreshToken,
                                                          callback->expiresIn, callback->expiresAt);
    } catch (const CloudAuthError& e) {
        // The check above ran before the suspension, so a sign-in finishing in the meantime is
        // reported by the client through this code and gets the same quiet outcome.
        if (e.code() == QLatin1String("already_signed_in")) {
            AppLogger::info(kTag, QStringLiteral("A sign-in link arrived while signed in; it was not used"));
            co_return Outcome::alreadySignedIn;
        }
        if (e.code() == QLatin1String("link_not_awaited")) {
            // Someone else's link (their own account's tokens) or one that came too late: never taken.
            AppLogger::warning(
                kTag, QStringLiteral("Refused a sign-in link this computer did not ask for: ") + described +
                          QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
            co_return fail(true);
        }
        AppLogger::warning(kTag, QStringLiteral("The sign-in link could not be used"),
                           ErrorInfo(e.code(), QString::fromUtf8(e.what())));
        // These cases tell the user that the link has expired, so that a new one is asked for. Any
        // other code or status, such as 500, gives the general failure text.
        const bool expired = e.code() == QLatin1String("flow_state_not_found") ||
                             e.code() == QLatin1String("flow_state_expired") || e.status() == 401 ||
                             e.status() == 403;
        co_return fail(expired);
    } catch (...) {
        // Anything that is not a CloudAuthError has no code or status to judge by, so it never
        // counts as expired.
        AppLogger::warning(kTag, QStringLiteral("The sign-in link could not be used"),
                           ErrorInfo::fromCurrentException());
        co_return fail(false);
    }
    AppLogger::info(kTag, QStringLiteral("Signed in through an e-mail link"));
    if (toast)
        toast(AppToastVariant::success, t()->auth.link_signed_in(session.user.email), kLinkToast);
    co_return Outcome::signedIn;
}
