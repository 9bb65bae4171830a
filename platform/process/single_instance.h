#pragma once

#include "platform/channel/window_channel_protocol.h"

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
// crash), or naming a process that is not an instance holding it, is taken over; so is one whose holder
// shows no window when asked (it hangs, or it is ending without one): that holder is replaced.
class SingleInstance : public QObject {
  public:
    // How the running instance answered a request to show its window.
    enum class Answer { shown, noWindow, noAnswer };
    static constexpr std::chrono::milliseconds kShowBound{15000};
    // Longer than an instance may take to end when asked politely: the host's allowance for the
    // application code to stop, then the teardown that stores and closes what is left.
    static constexpr std::chrono::milliseconds kEndGrace =
        WindowChannelProtocol::kStopAllowance + std::chrono::seconds(10);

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
    // lock over; true when this process now holds it. Only an instance of this very program (the
    // same executable) of this user, on this machine, that holds this lock is ever ended; a lock that
    // names any other process is stale and taken over, that process left alone.
    bool replaceRunningInstance(std::chrono::milliseconds grace = kEndGrace);
    // Lets go of the lock: a later start then takes it at once.
    void release();
    // At the end of the run: later starts are no longer answered, and the lock is kept until the
    // process ends, let go by its last exit handler, once everything else has been stored and closed.
    void holdUntilExit();

    // Shows the window; gives whether one is shown, which is the later start's answer.
    std::function<QCoro::Task<bool>()> onActivationRequested;
    // A link a later start was given, before that start's activation request.
    std::function<void(const QString& link)> onLinkReceived;
    // Whether the process of that id is an instance of this program holding this lock.
    std::function<bool(qint64 processId)> isSameProgram;
    // How the takeover lets time pass between its looks at the lock (tests pass it faster).
    std::function<void(std::chrono::milliseconds)> pause;

    const QString& lockPath() const { return m_lockPath; }
    const QString& serverName() const { return m_serverName; }

  private:
    bool listen();
    // Takes the lock that names this process, which is no instance holding it, as stale.
    bool takeOverStaleLock(qint64 processId);
    void readRequest(QLocalSocket* socket, QStringList& links);

    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

// Whether the process of that id runs the executable at `executable`, as this user, and holds the
// lock file at `lockPath` open (as the instance that a lock names does while it holds it).
bool IsInstanceHoldingLock(qint64 processId, const QString& executable, const QString& lockPath);
// The same for this very program: the executable this process runs.
bool IsThisProgram(qint64 processId, const QString& lockPath);
