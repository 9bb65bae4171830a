// A running instance for the single-instance tests, holding the lock of the folder given first. The
// second argument is how it behaves:
//  - "windowless": answers a later start that it shows no window, and ends when asked politely;
//  - "hung": never answers, nor ends when asked politely;
//  - "slow": answers that it shows no window; asked politely to end, it takes until the file named by
//    the third argument exists, as a stop that stores much does;
//  - "exit": ends at once as a run does, and says whether the lock was still held while what it built
//    after its start was torn down;
//  - "once": ends at once, letting go of the lock.
// Prints "held" once it holds the lock; ends with 3 when it does not get it.
#include "platform/process/single_instance.h"
#include "platform/process/termination_signal.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const std::string behaviour = argv[2];
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.acquire())
        return 3;
    instance.onActivationRequested = []() -> QCoro::Task<bool> { co_return false; };
    // "held" is said only once the behaviour is in place: a test may ask it to end the moment it reads it.
    const auto sayHeld = [] { std::cout << "held" << std::endl; };
    if (behaviour == "hung") {
        std::signal(SIGTERM, SIG_IGN);
        sayHeld();
        for (;;)
            ::pause();
    }
    if (behaviour == "once") {
        sayHeld();
        return 0;
    }
    if (behaviour == "exit") {
        struct Teardown {
            QByteArray folder;
            ~Teardown() {
                // Another open of the folder: its lock is refused while the run's is still held.
                const int probe = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                std::cout << (::flock(probe, LOCK_EX | LOCK_NB) == 0 ? "free" : "held") << " during teardown"
                          << std::endl;
            }
        };
        static const Teardown teardown{QFile::encodeName(QFileInfo(instance.lockPath()).absolutePath())};
        instance.holdUntilExit();
        sayHeld();
        return 0;
    }
    if (behaviour == "slow" && argc > 3) {
        const QString done = QString::fromLocal8Bit(argv[3]);
        auto* watcher = new QFileSystemWatcher({QFileInfo(done).absolutePath()}, &app);
        TerminationSignal::install([watcher, done] {
            const auto endOnceDone = [done] {
                if (QFile::exists(done))
                    QCoreApplication::quit();
            };
            QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, endOnceDone);
            endOnceDone();
        });
    }
    sayHeld();
    return QCoreApplication::exec();
}
