#pragma once

#include "platform/credentials/credential_store.h"

#include <chrono>
#include <map>
#include <memory>

class KeyringAnswer;

// How long a caller waits for the keyring before it pings it, and how long for the ping's answer.
struct KeyringBounds {
    std::chrono::milliseconds answer{3000};
    std::chrono::milliseconds ping{1000};
};

// Secret Service on Linux, Credential Manager on Windows, through qtkeychain.
// There is deliberately no plain-file fallback: without a store, writes fail.
//
// The keyring's calls run on a thread of their own, one after another; the caller's thread awaits
// them without waiting on them. A call not answered within `answerBound` is failed for the caller
// (once in the log) unless the keyring itself still answers a ping: then it is busy with something the
// user answers (an unlock prompt) and is waited for. A call cut off so still ends on its thread, and
// what it then read or wrote is taken into the cache unless a later call of the key came first.
class KeychainCredentialStore final : public CredentialStore {
public:
    using Bounds = KeyringBounds;

    explicit KeychainCredentialStore(QString service = QStringLiteral("quarn"), Bounds bounds = Bounds());
    QCoro::Task<std::optional<QString>> read(const QString& key) override;
    QCoro::Task<void> write(const QString& key, const QString& value) override;
    QCoro::Task<void> remove(const QString& key) override;

    // Calls started on the keyring's thread and not yet ended there (tests).
    static int callsUnderway();

private:
    enum class Kind { read, write, remove };
    // Starts the call on the keyring's thread; its answer also goes into the cache if it still is the
    // key's latest call when it comes.
    std::shared_ptr<KeyringAnswer> start(Kind kind, const QString& key, const QString& value);
    // Whether the call was answered; false once the keyring has been silent for the bound.
    QCoro::Task<bool> answered(std::shared_ptr<KeyringAnswer> answer);

    QString m_service;
    Bounds m_bounds;
    // The number of each key's latest call: an older one's late answer never overrides it.
    std::map<QString, quint64> m_latest;
    quint64 m_calls = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The desktop's credential store: the keychain, with values too long for one Windows entry split.
std::shared_ptr<CredentialStore> systemCredentialStore();
