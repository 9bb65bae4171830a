#include "platform/credentials/keychain_credential_store.h"

#include "platform/credentials/keyring_answer.h"
#include "platform/credentials/keyring_presence.h"
#include "platform/credentials/split_credential_store.h"
#include "platform/log/app_logger.h"
#include "platform/log/signal_stack.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <atomic>

namespace {

std::atomic<int> g_underway{0};
std::atomic<bool> g_silenceTold{false};

// The keyring's own thread: qtkeychain runs its jobs one after another on the thread that starts them,
// and every bus wait of theirs is that thread's. Never ended: a call cut off may still be open at exit.
QObject* keyringThread() {
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("keyring"));
        QObject::connect(thread, &QThread::started, thread, [] { SignalStack::giveThisThread(); }, Qt::DirectConnection);
        thread->start();
        auto* object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

// The outcome of a finished job, read on its thread before it goes.
KeyringOutcome outcomeOf(QKeychain::Job* job) {
    KeyringOutcome outcome;
    outcome.failed = job->error() != QKeychain::NoError;
    outcome.notFound = job->error() == QKeychain::EntryNotFound;
    outcome.errorString = job->errorString();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
        outcome.text = read->textData();
    return outcome;
}

void sayTheKeyringIsSilent(std::chrono::milliseconds bound) {
    if (!g_silenceTold.exchange(true))
        AppLogger::warning(QStringLiteral("Credentials"),
                           QStringLiteral("The keyring did not answer within %1 ms; what was asked of it "
                                          "failed (a sign-in is not kept across starts)")
                               .arg(bound.count()));
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, Bounds bounds)
    : m_service(std::move(service)), m_bounds(bounds) {}

int KeychainCredentialStore::callsUnderway() {
    return g_underway.load();
}

std::shared_ptr<KeyringAnswer> KeychainCredentialStore::start(Kind kind, const QString& key, const QString& value) {
    const quint64 number = ++m_calls;
    m_latest[key] = number;
    const std::shared_ptr<KeyringAnswer> answer = KeyringAnswer::awaited();
    const std::weak_ptr<int> alive = m_alive;
    KeyringAnswer* const told = answer.get();
    QObject::connect(told, &KeyringAnswer::finished, told, [this, alive, told, kind, key, value, number] {
        if (alive.expired() || m_latest[key] != number)
            return;
        const KeyringOutcome& outcome = told->outcome();
        if (kind == Kind::read && (!outcome.failed || outcome.notFound))
            m_cache[key] = outcome.failed ? std::nullopt : std::optional<QString>(outcome.text);
        else if (kind == Kind::write && !outcome.failed)
            m_cache[key] = value;
        else if (kind == Kind::remove && (!outcome.failed || outcome.notFound))
            m_cache[key] = std::nullopt;
    });
    // QPointer's guard may be copied and dropped on any thread; it is read on this one only.
    const QPointer<KeyringAnswer> back(told);
    QObject* const home = QCoreApplication::instance();
    const QString service = m_service;
    ++g_underway;
    QMetaObject::invokeMethod(
        keyringThread(),
        [kind, key, value, service, back, home] {
            QKeychain::Job* job = nullptr;
            if (kind == Kind::read) {
                job = new QKeychain::ReadPasswordJob(service);
            } else if (kind == Kind::write) {
                auto* write = new QKeychain::WritePasswordJob(service);
                write->setTextData(value);
                job = write;
            } else {
                job = new QKeychain::DeletePasswordJob(service);
            }
            job->setKey(key);
            // The job deletes itself after `finished`.
            QObject::connect(job, &QKeychain::Job::finished, job, [back, home](QKeychain::Job* finished) {
                --g_underway;
                QMetaObject::invokeMethod(
                    home,
                    [back, outcome = outcomeOf(finished)]() mutable {
                        if (back)
                            back->tell(std::move(outcome));
                    },
                    Qt::QueuedConnection);
            });
            job->start();
        },
        Qt::QueuedConnection);
    return answer;
}

QCoro::Task<bool> KeychainCredentialStore::answered(std::shared_ptr<KeyringAnswer> answer) {
    const Bounds bounds = m_bounds;
    while (!answer->isDone()) {
        co_await qCoro(answer.get(), &KeyringAnswer::finished, bounds.answer);
        if (answer->isDone())
            break;
        // Not yet: a keyring that still answers is showing the user something (an unlock prompt).
        const bool present = co_await KeyringPresence::answers(bounds.ping);
        if (!present && !answer->isDone()) {
            sayTheKeyringIsSilent(bounds.answer);
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(const QString& key) {
    if (auto it = m_cache.find(key); it != m_cache.end()) {
        // A copy: GCC 12 would move a member named in co_return out of the cache.
        const std::optional<QString> cachedValue = it->second;
        co_return cachedValue;
    }
    const std::shared_ptr<KeyringAnswer> answer = start(Kind::read, key, {});
    if (!co_await answered(answer))
        throw CredentialStoreError("credential store read failed: the keyring did not answer");
    const KeyringOutcome outcome = answer->outcome();
    if (outcome.failed && !outcome.notFound)
        throw CredentialStoreError("credential store read failed: " + outcome.errorString.toStdString());
    co_return outcome.failed ? std::nullopt : std::optional<QString>(outcome.text);
}

QCoro::Task<void> KeychainCredentialStore::write(const QString& key, const QString& value) {
    const QString written = key; // a copy: the caller's may be gone when the answer comes
    const std::shared_ptr<KeyringAnswer> answer = start(Kind::write, written, value);
    const bool answeredInTime = co_await answered(answer);
    if (!answeredInTime || answer->outcome().failed) {
        reportWriteFailure(written);
        throw CredentialStoreError("credential store write failed: " +
                                   (answeredInTime ? answer->outcome().errorString.toStdString()
                                                   : std::string("the keyring did not answer")));
    }
}

QCoro::Task<void> KeychainCredentialStore::remove(const QString& key) {
    const std::shared_ptr<KeyringAnswer> answer = start(Kind::remove, key, {});
    if (!co_await answered(answer))
        throw CredentialStoreError("credential store delete failed: the keyring did not answer");
    if (answer->outcome().failed && !answer->outcome().notFound)
        throw CredentialStoreError("credential store delete failed: " +
                                   answer->outcome().errorString.toStdString());
}

std::shared_ptr<CredentialStore> systemCredentialStore() {
#ifdef Q_OS_WIN
    return std::make_shared<SplitCredentialStore>(std::make_shared<KeychainCredentialStore>());
#else
    return std::make_shared<KeychainCredentialStore>();
#endif
}
