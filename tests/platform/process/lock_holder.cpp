// A running instance for the single-instance tests, holding the lock of the folder given first. The
// second argument is how it behaves when a later start asks for its window: "windowless" answers
// that it shows none; "hung" never answers, nor ends when asked politely. Prints "held" once it holds
// the lock.
#include "platform/process/single_instance.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.acquire())
        return 3;
    instance.onActivationRequested = []() -> QCoro::Task<bool> { co_return false; };
    std::cout << "held" << std::endl;
    if (std::string(argv[2]) == "hung") {
        std::signal(SIGTERM, SIG_IGN);
        for (;;)
            ::pause();
    }
    return QCoreApplication::exec();
}
