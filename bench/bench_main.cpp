#include "bench/failure_noting_reporter.h"
#include "bench/machine_load.h"
#include "bench/made_once.h"
#include "platform/memory/freed_heap.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// The benchmarks' entry. The application object lives here rather than in a function's static: Qt's own
// globals that it uses while it ends (the list of input devices among them) are made after it and so
// are gone before a static application's end, which then crashes the program at exit. Everything the
// benchmarks made once goes before the application, which goes before the globals.
int main(int argc, char** argv) {
    // Started again by a benchmark as a busy loop, or as the second reader of its records file.
    if (const char* loops = std::getenv(kBusyLoopVariable))
        return spinInSession(std::atoi(loops));
    if (const char* records = std::getenv(kSecondReaderVariable))
        return readRecordsInALoop(records);
    returnFreedHeapPromptly(); // as the application sets it
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FailureNotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    releaseMadeOnce();
    return reporter.failed ? 1 : 0;
}
