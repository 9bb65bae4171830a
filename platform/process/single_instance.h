#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalSocket;

// One running application per user and data folder: two trackers on one database would each keep
// an open session and count the same time twice. The first start holds a lock file in the data
// folder and listens on a local socket named after it; a later start finds the lock held, asks the
// first to bring its window to the front (handing it the links of its own command line), and ends.
// Only processes of the same user can reach the socket. A lock left by a process that died (kill -9, a
// crash) is taken over.
class SingleInstance : public QObject {
  public:
    // `folder` is the per-user data folder (created when missing).
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first: it then holds the lock until it ends and hears later
    // starts through `onActivationRequested`.
    bool acquire();
    // Asks the running first instance to take these links and show its window; true when it heard.
    bool askRunningInstanceToShow(const QStringList& links = {});

    std::function<void()> onActivationRequested;
    // A link a later start was given, before that start's activation request.
    std::function<void(const QString& link)> onLinkReceived;

    const QString& lockPath() const { return m_lockPath; }
    const QString& serverName() const { return m_serverName; }

  private:
    void readRequest(QLocalSocket* socket, QStringList& links);

    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
