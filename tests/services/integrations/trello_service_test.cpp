/*
 * Checks when TrelloService counts as connected, and that its failures do not show the key or
 * token it puts into the query. The first test uses the fixture's fake server and changes only the
 * stored credentials. The second replaces the network with one whose requests all fail with a text
 * quoting the full address, then compares what connecting and listing report.
 */
#include "services/integrations/trello_service.h"

#include "import_service_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

namespace trello_service_test {

namespace {

using F = FakeTrackerApis;

// A reply that fails as Qt's own do for some errors: with a text that quotes the whole address.
class AddressQuotingFailure final : public QNetworkReply {
  public:
    AddressQuotingFailure(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        // A QIODevice has to be open before it can be read, even though this one yields no data.
        open(QIODevice::ReadOnly);
        // Fails on a later turn of the event loop, after the caller has received the reply and
        // connected to its signals; signals emitted from the constructor would reach nobody.
        QTimer::singleShot(0, this, [this] {
            // Fully decoded, so the key and token stand in the text exactly as the test searches
            // for them.
            setError(QNetworkReply::ProtocolFailure,
                     QStringLiteral("Error transferring %1 - server replied: nothing")
                         .arg(url().toString(QUrl::FullyDecoded)));
            emit errorOccurred(error());
            setFinished(true);
            emit finished();
        });
    }
    // Nothing is under way that could be stopped; the failure arrives by itself.
    void abort() override {}

  protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class FailingNetwork final : public QNetworkAccessManager {
  protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override {
        // The manager is the parent, so a reply that nobody deletes goes away with it.
        return new AddressQuotingFailure(request, this);
    }
};

} // namespace

TEST(TrelloService, ConnectedOnlyWithBothTheKeyAndTheToken) {
    ImportServiceFixture f;
    auto trello = f.make<TrelloService>();
    // The token comes first and alone, to show that half of the credentials is not enough.
    f.credentials->seed(QStringLiteral("trello_token"), F::kTrelloToken);
    EXPECT_FALSE(awaitTask(trello->isConnected()));
    EXPECT_EQ(ImportServiceFixture::importFailure(trello->fetchImportableCards()).message(),
              QStringLiteral("Trello is not connected"));
    f.credentials->seed(QStringLiteral("trello_api_key"), F::kTrelloKey);
    EXPECT_TRUE(awaitTask(trello->isConnected()));
    // Both the connection check and the refused listing are answered from the stored credentials,
    // without asking Trello.
    EXPECT_TRUE(f.apis.server().requests().empty());
}

TEST(TrelloService, TheKeyAndTokenInTheQueryNeverReachAFailuresText) {
    ImportServiceFixture f;
    // Declared before the service, whose client holds a plain pointer to it, so that it is
    // destroyed later.
    FailingNetwork network;
    auto trello = std::make_shared<TrelloService>(f.preferences, f.tokens,
                                                  std::make_shared<HttpClient>(&network), f.apis.base());
    const TaskImportException connect =
        ImportServiceFixture::importFailure(trello->connect(F::kTrelloKey, F::kTrelloToken));
    EXPECT_EQ(connect.type(), TaskImportErrorType::offline);

    // connect() was given its credentials as arguments, while the listing reads them from the
    // store and would otherwise stop at "not connected" before reaching the network.
    f.credentials->seed(QStringLiteral("trello_api_key"), F::kTrelloKey);
    f.credentials->seed(QStringLiteral("trello_token"), F::kTrelloToken);
    const TaskImportException listing = ImportServiceFixture::importFailure(trello->fetchImportableCards());
    EXPECT_EQ(listing.type(), TaskImportErrorType::offline);
    for (const TaskImportException& e : {connect, listing}) {
        // The path has to survive, which shows that the secrets were taken out of the text and the
        // text was not just dropped.
        EXPECT_TRUE(e.message().contains(QStringLiteral("/1/members/me"))) << e.message().toStdString();
        EXPECT_FALSE(e.toString().contains(F::kTrelloKey)) << e.toString().toStdString();
        EXPECT_FALSE(e.toString().contains(F::kTrelloToken)) << e.toString().toStdString();
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(F::kTrelloToken));
    }
}

} // namespace trello_service_test
