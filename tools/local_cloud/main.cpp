// The local cloud backend at the development backend address, for running the app on a machine
// without the hosted service. Its data lives in a SQLite file in the user's data folder.

#include "platform/async/clock.h"
#include "quarn_build_config.h"
#include "tools/local_cloud/ai_insights_function.h"
#include "tools/local_cloud/categorization_responder.h"
#include "tools/local_cloud/local_cloud_backend.h"
#include "tools/local_cloud/local_cloud_defaults.h"
#include "tools/local_cloud/local_cloud_store.h"
#include "tools/local_cloud/local_http_server.h"
#include "tools/local_cloud/local_mailbox.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <exception>

// Sets up the whole backend in one pass: it reads the options, opens the store, builds the backend
// on it, registers the function, table-write and mail handlers, then listens and runs the event
// loop. A request goes from the server to backend.handle(), and the store's gathered changes are
// committed before the answers go out. A malformed port or account ends with exit code 2, a store
// that can't be opened or a port that can't be listened on with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarn_fake_cloud"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local stand-in for the Quarn cloud backend."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1 (default 54321)."),
                                  QStringLiteral("port"), QStringLiteral("54321"));
    // QStringLiteral pastes a prefix onto its argument, so the build's key macro has to expand to
    // a plain string literal.
    QCommandLineOption keyOption(QStringLiteral("key"),
                                 QStringLiteral("Publishable key the app sends (default: the build's)."),
                                 QStringLiteral("key"), QStringLiteral(QUARN_SUPABASE_ANON_KEY));
    QCommandLineOption userOption(QStringLiteral("user"),
                                  QStringLiteral("Adds an account, as email:password (repeatable)."),
                                  QStringLiteral("email:password"));
    QCommandLineOption dataOption(
        QStringLiteral("data"),
        QStringLiteral("The SQLite file of the data (default: %1).").arg(LocalCloudStore::defaultPath()),
        QStringLiteral("file"), LocalCloudStore::defaultPath());
    QCommandLineOption memoryOption(QStringLiteral("in-memory"),
                                    QStringLiteral("Keeps the data in memory only, until it stops."));
    QCommandLineOption confirmOption(
        QStringLiteral("confirm-email"),
        QStringLiteral("A sign-up waits for its confirmation mail's link instead of signing in at once."));
    QCommandLineOption mailboxOption(
        QStringLiteral("mailbox"),
        QStringLiteral("The folder the mails are written to, one file each (default: \"mailbox\" beside the data)."),
        QStringLiteral("folder"));
    parser.addOptions({portOption, keyOption, userOption, dataOption, memoryOption, confirmOption, mailboxOption});
    // Ends the process itself on --help or an unknown option, so nothing below runs then.
    parser.process(app);

    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    // "abc" fails the conversion, while "70000" converts but is out of range. Without the upper
    // bound the cast to quint16 below would wrap it to 4464.
    if (!portOk || port <= 0 || port > 65535) {
        std::fprintf(stderr, "quarn_fake_cloud: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    std::shared_ptr<LocalCloudStore> store;
    try {
        // --in-memory wins over --data: SQLite takes the name ":memory:" as a database without a
        // file, which is gone once it is closed.
        store = std::make_shared<LocalCloudStore>(parser.isSet(memoryOption) ? QStringLiteral(":memory:")
                                                                             : parser.value(dataOption));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarn_fake_cloud: cannot open %s: %s\n", qPrintable(parser.value(dataOption)),
                     e.what());
        return 1;
    }
    LocalCloudBackend backend(SystemClock::shared(), parser.value(keyOption), store);
    // Each user reaches only their own rows, as with the hosted service's policies.
    backend.tables().enforceRowOwnership(true);
    // The preferences row is keyed by its user.
    backend.tables().setPrimaryKey(QStringLiteral("user_preferences"), QStringLiteral("user_id"));
    backend.onFunction(QStringLiteral("generate-ai-insights"), aiInsightsFunction(backend.tables()));
    // What the hosted service holds for every user: added to the data where it is missing.
    const auto defaults = LocalCloudDefaults::builtIn();
    const LocalCloudDefaults::Added added = defaults->installInto(backend.tables());
    // Silent when nothing was missing, as on a later start with the same data file.
    if (added.categories || added.rules)
        std::printf("Added %d shared categories and %d default rules\n", added.categories, added.rules);
    backend.onTableWrite(QStringLiteral("categorization_requests"),
                         categorizationResponder(backend.tables(), defaults, SystemClock::shared()));
    // The flag is negated: without --confirm-email, sign-ups are confirmed automatically.
    backend.setAutoConfirm(!parser.isSet(confirmOption));
    backend.setPublicUrl(QStringLiteral("http://localhost:%1").arg(port));
    // The default folder follows the --data path even with --in-memory, so mails still go to files
    // on disk then.
    LocalMailbox mailbox(parser.isSet(mailboxOption) ? parser.value(mailboxOption)
                                                      : LocalMailbox::besideData(parser.value(dataOption)));
    backend.onMail([&mailbox](const LocalCloudBackend::Mail& mail) {
        // The link is a sign-in: it goes to the mail's file only, not to the log.
        const QString file = mailbox.deliver(mail);
        // An empty name is how deliver() reports failure. Only the subject and the folder are
        // logged then.
        if (file.isEmpty())
            std::fprintf(stderr, "quarn_fake_cloud: could not write the mail \"%s\" to %s\n", qPrintable(mail.subject),
                         qPrintable(mailbox.folder()));
        else
            std::printf("Mail \"%s\" to %s: %s\n", qPrintable(mail.subject), qPrintable(mail.to), qPrintable(file));
        // Stdout is block-buffered when it goes to a pipe or file, so without the flush the line
        // could stay unseen while the server runs on.
        std::fflush(stdout);
    });
    for (const QString& user : parser.values(userOption)) {
        const qsizetype colon = user.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            std::fprintf(stderr, "quarn_fake_cloud: --user wants email:password\n");
            return 2;
        }
        backend.addUser(user.left(colon), user.mid(colon + 1));
    }
    LocalHttpServer server(static_cast<quint16>(port),
                           [&backend](const CloudRequest& request) { return backend.handle(request); });
    // The changes of the requests read together are committed together, before their answers: those
    // read within a few milliseconds of the first, as a hosted database's group commit would.
    store->gatherChanges(true);
    constexpr std::chrono::milliseconds kGatherAnswers{10};
    // Holds its own share of the store. A failed commit is turned into false here, as an exception
    // must not escape into Qt's event loop.
    server.setBeforeAnswers([store] {
        try {
            store->commitGathered();
            return true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quarn_fake_cloud: could not store a change: %s\n", e.what());
            return false;
        }
    }, kGatherAnswers);
    // The constructor returns no result, so a port already in use shows up only through this
    // check.
    if (!server.isListening()) {
        std::fprintf(stderr, "quarn_fake_cloud: could not listen on 127.0.0.1:%d: %s\n", port,
                     qPrintable(server.errorString()));
        return 1;
    }
    std::printf("Local cloud backend on http://localhost:%d (Ctrl+C stops it)\n", port);
    std::fflush(stdout);
    // Blocks until the application quits. The locals are then destroyed in reverse order, the
    // server before the mailbox and backend that its handlers refer to.
    return app.exec();
}
