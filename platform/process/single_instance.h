#pragma once

#include "platform/channel/window_channel_protocol.h"

#include <QCoroTask>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QLocalSocket;
class QLockFile;

// One running application per user and data folder: two trackers on one database would each keep
// an open session and count the same time twice. The guard is a lock the kernel holds for the
// process: the data folder itself is locked (which needs no free disk space and no file that could be
// damaged), and so is the file "quarn.lock" in it, whose text (the holder's process) is advice only.
// A process that dies lets go of both at once. The first start listens on a local socket only its
// user can reach; a later start finds the guard held, asks the first to bring its window to the front
// (handing it the links of its own command line), and ends. One whose holder shows no window when
// asked (it hangs, or it is ending without one) replaces that holder.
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

    // True when this process is the first: it then holds the guard until it ends (or `release`) and
    // hears later starts through `onActivationRequested`. False when another holds it, or when no
    // guard can be taken at all: `failure` then says why, and this process must not run as the one.
    bool acquire();
    // Why the last `acquire` could take no guard although no one else holds it; empty otherwise.
    const QString& failure() const { return m_failure; }
    // Asks the running first instance to take these links and show its window, waiting at most
    // `bound` for its answer.
    Answer askRunningInstanceToShow(const QStringList& links = {}, std::chrono::milliseconds bound = kShowBound);
    // Ends the process that holds the guard (politely, then, after `grace`, for good) and takes the
    // guard over; true when this process now holds it. Only an instance of this very program (the
    // same executable, also when an upgrade has replaced its file) of this user that holds this guard
    // is ever ended, and it is signalled through a handle on that very process, never by a number that
    // may have been given to another meanwhile.
    bool replaceRunningInstance(std::chrono::milliseconds grace = kEndGrace);
    // Lets go of the guard: a later start then takes it at once.
    void release();
    // At the end of the run: later starts are no longer answered, and the guard is kept until the
    // process ends, once everything else has been stored and closed.
    void holdUntilExit();

    // Shows the window; gives whether one is shown, which is the later start's answer.
    std::function<QCoro::Task<bool>()> onActivationRequested;
    // A link a later start was given, before that start's activation request.
    std::function<void(const QString& link)> onLinkReceived;
    // Whether the process of that id is an instance of this program holding this guard.
    std::function<bool(qint64 processId)> isSameProgram;
    // How the takeover lets time pass between its looks at the guard (tests pass it faster). On the
    // application's thread the event loop runs meanwhile, so what `onWaiting` shows stays painted.
    std::function<void(std::chrono::milliseconds)> pause;
    // Called once, on the application's thread, when this start has to wait for the running instance:
    // it has not answered within `kNoticeAfter`, or it is being replaced. The start says what it waits
    // for; its event loop runs while it waits.
    std::function<void()> onWaiting;
    static constexpr std::chrono::milliseconds kNoticeAfter{400};

    const QString& lockPath() const { return m_lockPath; }
    // Where later starts reach the first, in the order they try: a socket in the data folder (which
    // only its user can enter), then a name in the system's temporary folder for when the data folder
    // takes no socket.
    QStringList serverNames() const;

  private:
    enum class Guard { held, heldByAnother, unavailable };
    Guard takeGuard();
    bool listen();
    void readRequest(QLocalSocket* socket, QStringList& links);
    // The holder's process as it said at the last request, else as the lock file says.
    qint64 holderProcess() const;
    Answer exchangeWithRunningInstance(const QStringList& links, std::chrono::milliseconds bound);
    void sayWaiting();

    QString m_folder;
    QString m_lockPath;
    QString m_socketPath;
    QString m_fallbackName;
    QString m_failure;
    int m_folderLock = -1;
    int m_fileLock = -1;
    qint64 m_answeringProcess = 0;
    bool m_saidWaiting = false;
    std::unique_ptr<QLockFile> m_portableLock; // where the kernel's lock is not at hand
    std::unique_ptr<QLocalServer> m_server;
};

// Whether the process of that id runs the executable at `executable` (also after that file was
// replaced, as an upgrade does), as this user, and holds the guard of the lock file at `lockPath`
// (the file, or the folder it lies in) open.
bool IsInstanceHoldingLock(qint64 processId, const QString& executable, const QString& lockPath);
// The same for this very program: the executable this process runs.
bool IsThisProgram(qint64 processId, const QString& lockPath);
