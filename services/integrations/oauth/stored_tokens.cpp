#include "services/integrations/oauth/stored_tokens.h"

#include "models/record_error.h"

StoredTokens::StoredTokens(std::shared_ptr<TokenStore> store, TokenKeys keys, std::shared_ptr<Clock> clock)
    : m_store(std::move(store)), m_keys(std::move(keys)), m_clock(std::move(clock)) {}

QCoro::Task<void> StoredTokens::load() {
    return m_store->load(m_keys.all());
}

std::optional<QString> StoredTokens::accessToken() const {
    return m_store->value(m_keys.accessToken);
}

std::optional<QString> StoredTokens::refreshToken() const {
    return m_store->value(m_keys.refreshToken);
}

std::optional<DateTime> StoredTokens::expiresAt() const {
    const std::optional<QString> text = m_store->value(m_keys.expiresAt);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 ms = text->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    try {
        return DateTime::fromMillisecondsSinceEpoch(ms);
    } catch (const DateFormatError&) {
        return std::nullopt; // a number beyond any instant is as unreadable as one that is no number
    }
}

QCoro::Task<void> StoredTokens::save(QString accessToken, qint64 lifetimeSeconds,
                                     std::optional<QString> refreshToken) {
    const std::shared_ptr<TokenStore> store = m_store;
    const TokenKeys keys = m_keys;
    const qint64 expiresAt = m_clock->now().addSeconds(lifetimeSeconds).millisecondsSinceEpoch();
    co_await store->write(keys.accessToken, accessToken);
    if (refreshToken)
        co_await store->write(keys.refreshToken, *refreshToken);
    co_await store->write(keys.expiresAt, QString::number(expiresAt));
}

QCoro::Task<void> StoredTokens::clear() {
    const std::shared_ptr<TokenStore> store = m_store;
    const TokenKeys keys = m_keys;
    for (const QString& key : keys.all())
        co_await store->remove(key);
}
