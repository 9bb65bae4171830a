// Signs an account in at a cloud backend and stores the session in the desktop's secret store, as the
// application keeps it after a sign-in; the end-to-end test starts the application signed in this way.
// Usage: quarn_seed_session <backend url> <publishable key> <email> <password>
#include "platform/cloud/cloud_auth_client.h"
#include "platform/credentials/keychain_credential_store.h"
#include "platform/http/http_client.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

HttpRequest passwordGrant(const QStringList& args) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(args[1] + QStringLiteral("/auth/v1/token?grant_type=password"));
    request.headers = {{"apikey", args[2].toUtf8()}, {"Content-Type", "application/json"}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("email"), args[3]}, {QStringLiteral("password"), args[4]}})
                       .toJson(QJsonDocument::Compact);
    return request;
}

QCoro::Task<void> seed(HttpRequest request) {
    int result = 1;
    HttpClient http;
    KeychainCredentialStore credentials;
    try {
        const HttpResponse response = co_await http.send(request);
        if (response.status != 200) {
            std::fprintf(stderr, "seed_session: sign-in answered %d\n", response.status);
        } else {
            const QString session = QString::fromUtf8(response.body);
            co_await credentials.write(CloudAuthClient::kSessionKey, session);
            result = 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seed_session: %s\n", e.what());
    }
    QCoreApplication::exit(result);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: quarn_seed_session <url> <key> <email> <password>\n");
        return 2;
    }
    const HttpRequest request = passwordGrant(args);
    QTimer::singleShot(0, [request] { seed(request); });
    return app.exec();
}
