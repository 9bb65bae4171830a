#pragma once

// A desktop keyring (the Secret Service, org.freedesktop.secrets) on a real bus, served from a thread of
// its own: plain sessions, and one unlocked item holding `secret` that every search finds. While held,
// it leaves each search unanswered (as a keyring showing its unlock prompt does) and still answers
// pings; released, it answers the searches it held and all later ones.

#include <QByteArray>

#include <memory>

class FakeKeyring {
  public:
    FakeKeyring(const QByteArray& busAddress, QByteArray secret);
    ~FakeKeyring();
    FakeKeyring(const FakeKeyring&) = delete;
    FakeKeyring& operator=(const FakeKeyring&) = delete;

    // It owns org.freedesktop.secrets on the bus.
    bool serving() const;
    // Peer.Ping calls it heard.
    int pings() const;
    // Searches it holds unanswered now.
    int holding() const;
    void hold();
    void release();

  private:
    struct State;
    std::shared_ptr<State> m_state;
};
