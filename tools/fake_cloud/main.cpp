// The fake cloud backend at the development backend address, for trying the app on a
// machine without the hosted service. Its data lives in memory until it stops.

#include "fakes/fake_cloud_backend.h"
#include "quarn_build_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Reads the options, starts the backend, adds the accounts and then serves from the event loop
// until stopped. It exits with 2 for a bad option value and 1 if the port cannot be opened.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarn_fake_cloud"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local stand-in for the Quarn cloud backend."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1 (default 54321)."),
                                  QStringLiteral("port"), QStringLiteral("54321"));
    // The default is a build-time macro, which must be a string literal for QStringLiteral to
    // accept it.
    QCommandLineOption keyOption(QStringLiteral("key"),
                                 QStringLiteral("Publishable key the app sends (default: the build's)."),
                                 QStringLiteral("key"), QStringLiteral(QUARN_SUPABASE_ANON_KEY));
    QCommandLineOption userOption(QStringLiteral("user"),
                                  QStringLiteral("Adds an account, as email:password (repeatable)."),
                                  QStringLiteral("email:password"));
    parser.addOption(portOption);
    parser.addOption(keyOption);
    parser.addOption(userOption);
    // Handles --help and unknown options itself by ending the process.
    parser.process(app);

    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    // The range is checked before the cast to quint16 below, which would turn 70000 into 4464.
    if (!portOk || port <= 0 || port > 65535) {
        std::fprintf(stderr, "quarn_fake_cloud: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    FakeCloudBackend backend(SystemClock::shared(), parser.value(keyOption), static_cast<quint16>(port));
    // The constructor already tries to listen, so failure shows only here.
    if (!backend.isListening()) {
        std::fprintf(stderr, "quarn_fake_cloud: could not listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // The preferences row is keyed by its user.
    backend.tables().setPrimaryKey(QStringLiteral("user_preferences"), QStringLiteral("user_id"));
    for (const QString& user : parser.values(userOption)) {
        // Splits at the first colon, so a password may contain colons: a:b:c gives user a and
        // password b:c. A missing colon (−1) and an empty email (0) are both refused.
        const qsizetype colon = user.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            std::fprintf(stderr, "quarn_fake_cloud: --user wants email:password\n");
            return 2;
        }
        backend.addUser(user.left(colon), user.mid(colon + 1));
    }
    std::printf("Fake cloud backend on http://localhost:%d (Ctrl+C stops it)\n", port);
    // Piped output is buffered, and exec() does not return while serving, so the line would
    // otherwise stay unseen.
    std::fflush(stdout);
    return app.exec();
}
