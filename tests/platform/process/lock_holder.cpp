// A running instance for the single-instance tests, holding the lock of the folder given first. The
// second argument is how it behaves:
//  - "windowless": answers a later start that it shows no window, and ends when asked politely;
//  - "hung": never answers, nor ends when asked politely;
//  - "slow": answers that it shows no window; asked politely to end, it takes until the file named by
//    the third argument exists, as a stop that stores much does;
//  - "exit": ends at once as a run does, and says whether the lock was still held while what it built
//    after its start was torn down.
// Prints "held" once it holds the lock.
#include "platform/process/single_instance.h"
#include "platform/process/termination_signal.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLockFile>

#include <csignal>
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
    if (behaviour == "exit") {
        struct Teardown {
            QString lockPath;
            ~Teardown() {
                std::cout << (QLockFile(lockPath).tryLock(0) ? "free" : "held") << " during teardown" << std::endl;
            }
        };
        static const Teardown teardown{instance.lockPath()};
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
