#include "platform/credentials/split_credential_store.h"

#include <QStringList>

namespace {

// Starts the entry that stands for a split value; no token, key or session text starts with a
// control character.
const QString kHeader = QStringLiteral("\u0001split:");

std::optional<int> partCountOf(const std::optional<QString>& entry) {
    if (!entry || !entry->startsWith(kHeader))
        return std::nullopt;
    bool ok = false;
    const int count = entry->mid(kHeader.size()).toInt(&ok);
    return ok && count > 0 ? std::optional<int>(count) : std::nullopt;
}

// Cuts UTF-8 text into pieces of at most `limit` bytes without splitting a character.
QStringList pieces(const QByteArray& utf8, int limit) {
    QStringList out;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = std::min(start + limit, utf8.size());
        while (end < utf8.size() && end > start && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        out << QString::fromUtf8(utf8.mid(start, end - start));
        start = end;
    }
    return out;
}

} // namespace

SplitCredentialStore::SplitCredentialStore(std::shared_ptr<CredentialStore> inner, int maxEntryBytes)
    : m_inner(std::move(inner)), m_maxEntryBytes(std::max(maxEntryBytes, 16)) {}

QString SplitCredentialStore::partKey(const QString& key, int number) {
    return key + QLatin1Char('#') + QString::number(number);
}

QCoro::Task<std::optional<QString>> SplitCredentialStore::read(const QString& key) {
    const QString name = key;
    if (auto it = m_cache.find(name); it != m_cache.end()) {
        // A copy: GCC 12 would move a member named in co_return out of the cache.
        const std::optional<QString> cachedValue = it->second;
        co_return cachedValue;
    }
    const std::optional<QString> entry = co_await m_inner->read(name);
    std::optional<QString> value = entry;
    if (const std::optional<int> count = partCountOf(entry)) {
        QString joined;
        for (int i = 1; i <= *count && value; ++i) {
            const std::optional<QString> part = co_await m_inner->read(partKey(name, i));
            if (part)
                joined += *part;
            else
                value.reset();
        }
        if (value)
            value = joined;
    }
    m_cache[name] = value;
    co_return value;
}

QCoro::Task<void> SplitCredentialStore::write(const QString& key, const QString& value) {
    const QString name = key;
    const QString text = value;
    const int before = co_await storedPartCount(name);
    const QByteArray utf8 = text.toUtf8();
    int after = 0;
    if (utf8.size() <= m_maxEntryBytes) {
        co_await m_inner->write(name, text);
    } else {
        const QStringList parts = pieces(utf8, m_maxEntryBytes);
        after = static_cast<int>(parts.size());
        // The parts first: until the entry of the key points to them, the old value stays readable.
        for (int i = 0; i < after; ++i)
            co_await m_inner->write(partKey(name, i + 1), parts[i]);
        co_await m_inner->write(name, kHeader + QString::number(after));
    }
    m_cache[name] = text;
    co_await removeParts(name, after + 1, before);
}

QCoro::Task<void> SplitCredentialStore::remove(const QString& key) {
    const QString name = key;
    const int before = co_await storedPartCount(name);
    co_await m_inner->remove(name);
    m_cache[name] = std::nullopt;
    co_await removeParts(name, 1, before);
}

QCoro::Task<int> SplitCredentialStore::storedPartCount(QString key) {
    co_return partCountOf(co_await m_inner->read(key)).value_or(0);
}

QCoro::Task<void> SplitCredentialStore::removeParts(QString key, int from, int to) {
    for (int i = from; i <= to; ++i)
        co_await m_inner->remove(partKey(key, i));
}
