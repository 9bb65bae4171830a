#include "services/integrations/oauth/token_session.h"

TokenSession::TokenSession(StoredTokens tokens, Refresher refresher, std::shared_ptr<Clock> clock,
                           Expiry expiry)
    : m_tokens(std::move(tokens)), m_refresher(std::move(refresher)), m_clock(std::move(clock)),
      m_expiry(expiry) {}

QCoro::Task<std::optional<QString>> TokenSession::validAccessToken() {
    co_await m_tokens.load();
    const std::optional<QString> access = m_tokens.accessToken();
    if (m_expiry == Expiry::ignore)
        co_return access;
    const std::optional<DateTime> expiresAt = m_tokens.expiresAt();
    if (access && expiresAt && m_clock->now() < *expiresAt)
        co_return access;
    if ((!access || !expiresAt) && m_expiry == Expiry::renewWhenExpired)
        co_return std::nullopt;
    co_return co_await refreshAccessToken();
}

QCoro::Task<std::optional<QString>> TokenSession::refreshAccessToken() {
    co_await m_tokens.load();
    const std::optional<QString> refreshToken = m_tokens.refreshToken();
    if (!refreshToken)
        co_return std::nullopt;
    const std::optional<OAuthTokens> fresh = co_await m_refresher(*refreshToken);
    if (!fresh)
        co_return std::nullopt;
    co_await m_tokens.save(*fresh);
    co_return fresh->accessToken;
}

QCoro::Task<std::optional<HttpResponse>> TokenSession::authorized(Attempt attempt) {
    const std::optional<QString> token = co_await validAccessToken();
    if (!token)
        co_return std::nullopt;
    std::optional<HttpResponse> response = co_await attempt(*token);
    if (!response || response->status != 401)
        co_return response;
    const std::optional<QString> fresh = co_await refreshAccessToken();
    if (!fresh)
        co_return response;
    co_return co_await attempt(*fresh);
}
