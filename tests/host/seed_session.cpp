// Stores a cloud session (a token response on standard input) in the desktop's secret store, as the
// application keeps it after a sign-in; the end-to-end test starts the application signed in this way.
#include "platform/cloud/cloud_auth_client.h"
#include "platform/credentials/keychain_credential_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<void> store(QString session, int* result) {
    KeychainCredentialStore credentials;
    try {
        co_await credentials.write(CloudAuthClient::kSessionKey, session);
        *result = 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seed_session: %s\n", e.what());
        *result = 1;
    }
    QCoreApplication::exit(*result);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QString session = QString::fromUtf8(in.readAll()).trimmed();
    int result = 1;
    QTimer::singleShot(0, [&] { store(session, &result); });
    return app.exec();
}
