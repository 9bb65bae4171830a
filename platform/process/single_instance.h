#pragma once

#include <QCoroTask>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QLocalSocket;

// One running application per user and data folder: two trackers on one database would each keep
// an open session and count the same time twice. The first start holds a lock file in the data
// folder and listens on a local socket named after it; a later start finds the lock held, asks the
// first to bring its window to the front (handing it the links of its own command line), and ends.
// Only processes of the same user can reach the socket. A lock left by a process that died (kill -9, a
// crash) is taken over; so is one whose holder shows no window when asked (it hangs, or it is ending
// without one): that holder is replaced.
class SingleInstance : public QObject {
  public:
    // How the running instance answered a request to show its window.
    enum class Answer { shown, noWindow, noAnswer };
    static constexpr std::chrono::milliseconds kShowBound{15000};
    static constexpr std::chrono::milliseconds kEndGrace{5000};

    // `folder` is the per-user data folder (created when missing).
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first: it then holds the lock until it ends (or `release`) and
    // hears later starts through `onActivationRequested`.
    bool acquire();
    // Asks the running first instance to take these links and show its window, waiting at most
    // `bound` for its answer.
    Answer askRunningInstanceToShow(const QStringList& links = {}, std::chrono::milliseconds bound = kShowBound);
    // Ends the process that holds the lock (politely, then, after `grace`, for good) and takes the
    // lock over; true when this process now holds it. Only a process of this program and this user,
    // on this machine, is ever ended.
    bool replaceRunningInstance(std::chrono::milliseconds grace = kEndGrace);
    // Lets go of the lock: a later start then takes it at once.
    void release();

    // Shows the window; gives whether one is shown, which is the later start's answer.
    std::function<QCoro::Task<bool>()> onActivationRequested;
    // A link a later start was given, before that start's activation request.
    std::function<void(const QString& link)> onLinkReceived;
    // Whether the process of that id runs this program (the same executable) as this user.
    std::function<bool(qint64 processId)> isSameProgram;

    const QString& lockPath() const { return m_lockPath; }
    const QString& serverName() const { return m_serverName; }

  private:
    bool listen();
    void readRequest(QLocalSocket* socket, QStringList& links);

    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

// Whether the process of that id runs the same executable as this one, as this user.
bool IsThisProgram(qint64 processId);
