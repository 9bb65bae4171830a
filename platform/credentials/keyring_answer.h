#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The answer to one request to the keyring, told once on the window's thread, where it is awaited
// (with a bound) by `finished`. One that is to be told keeps itself until it is, whoever still waits.
struct KeyringOutcome {
    bool failed = true;
    bool notFound = false;
    QString errorString;
    QString text;
};

class KeyringAnswer final : public QObject {
    Q_OBJECT
  public:
    // Made so, an answer lives until it is told (and as long as anyone holds it).
    static std::shared_ptr<KeyringAnswer> awaited() {
        auto answer = std::make_shared<KeyringAnswer>();
        answer->m_self = answer;
        return answer;
    }
    void tell(KeyringOutcome outcome) {
        // Let go at the end: nothing of this object is touched after that.
        const std::shared_ptr<KeyringAnswer> self = std::move(m_self);
        m_outcome = std::move(outcome);
        m_done = true;
        emit finished();
    }
    bool isDone() const { return m_done; }
    const KeyringOutcome& outcome() const { return m_outcome; }

  Q_SIGNALS:
    void finished();

  private:
    bool m_done = false;
    KeyringOutcome m_outcome;
    std::shared_ptr<KeyringAnswer> m_self;
};
