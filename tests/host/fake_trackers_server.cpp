// Serves the fake task-tracker APIs on 127.0.0.1 for a manual or scripted run of the application:
// prints the base address on its first line, then answers until it is stopped. Point a service at
// it with QUARN_DEV_API_<ID>=<address>; the fake's own tokens (FakeTrackerApis::k…Token) connect.
#include "fakes/fake_tracker_apis.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FakeTrackerApis apis;
    apis.asanaWorkspaces = {{{"gid", "1"}, {"name", "Quarn"}}};
    apis.asanaTasks[QStringLiteral("1")] = {
        {{"gid", "11"}, {"name", "Write the release notes"}, {"notes", ""}, {"completed", false}}};
    std::printf("%s\n", qPrintable(apis.base().toString()));
    std::printf("asana token: %s\ntodoist token: %s\n", qPrintable(FakeTrackerApis::kAsanaToken),
                qPrintable(FakeTrackerApis::kTodoistToken));
    std::fflush(stdout);
    return app.exec();
}
