#pragma once

#include "platform/credentials/credential_store.h"
#include "platform/http/http_client.h"
#include "platform/prefs/preferences_store.h"
#include "services/backup/backup_destination.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

// What the cloud drives reached over HTTP with a pasted bearer token share: the token under
// "<providerId>_backup_token" in the credential store, the account name under
// "<providerId>_backup_account_name" in the preferences, and the way every operation runs. Each
// service says only how its requests look and how its answers read.
class HttpBackupDestination : public BackupDestination {
  public:
    using Json = nlohmann::ordered_json;

    QString providerId() const override { return m_providerId; }
    std::optional<QString> connectedAccountName() const override;
    // Connected exactly while a token is stored.
    QCoro::Task<bool> isConnected() override;
    // Asks the service for the account with the given token; any status but 200 is false and
    // changes nothing.
    QCoro::Task<bool> connect(QString token) override;
    QCoro::Task<void> disconnect() override;
    // When the service reports a size other than what was sent, the stored file is incomplete: it
    // is deleted (best effort) and the upload fails, so no listing offers a torn backup for restore.
    QCoro::Task<BackupEntry> uploadBackup(QByteArray bytes, QString name) override;
    // Only the first page of the listing is read.
    QCoro::Task<std::vector<BackupEntry>> listBackups() override;
    // A redirect to the content is followed without the bearer token, which belongs to the
    // service's own host alone.
    QCoro::Task<QByteArray> downloadBackup(BackupEntry entry) override;

    // The request steps. No token: `unauthorized` "<name> is not connected", before any request.
    // No answer at all: `offline` with the transport's message. A 401: the credentials are
    // forgotten, `unauthorized` "<name> authorization was revoked". Any other status that the
    // operation does not accept: `api` "<name> API error <status>".

  protected:
    HttpBackupDestination(QString providerId, QString displayName,
                          std::shared_ptr<PreferencesStore> preferences,
                          std::shared_ptr<CredentialStore> credentials, std::shared_ptr<HttpClient> http);

    // --- what each service says (built outside the coroutines: GCC 12 mishandles braced lists of
    // literals in them)
    virtual HttpRequest accountRequest() const = 0;
    virtual std::optional<QString> accountName(const Json& account) const = 0;
    virtual HttpRequest uploadRequest(const QString& name, const QByteArray& bytes) const = 0;
    // A status besides 200 that an upload answers with on success.
    virtual int uploadAlsoAccepted() const { return 200; }
    virtual HttpRequest listRequest() const = 0;
    // The status of a listing whose folder does not exist yet (an empty list), or none.
    virtual std::optional<int> missingFolderStatus() const { return std::nullopt; }
    // The backup files of a listing answer, before sorting.
    virtual std::vector<BackupEntry> listedFiles(const Json& listing) const = 0;
    // The entry of one file object of an upload answer or a listing.
    virtual BackupEntry entryFromFile(const Json& file) const = 0;
    virtual HttpRequest downloadRequest(const BackupEntry& entry) const = 0;
    virtual HttpRequest deleteRequest(const BackupEntry& entry) const = 0;

    // --- helpers for them
    // The body as a JSON object; a body that is no JSON fails with the parser's error.
    static Json parseObject(const QByteArray& body);
    // A member that must be present and a text.
    static QString text(const Json& object, const char* member);
    // A member that is present and a text, or none.
    static std::optional<QString> optionalText(const Json& object, const char* member);
    // An ISO-8601 date-time; anything else fails.
    static DateTime dateTime(const QString& text);
    static QByteArray compact(const Json& value) { return QByteArray::fromStdString(value.dump()); }
    // Compact, with every character past ASCII escaped: a header value carries ASCII only.
    static QByteArray compactAscii(const Json& value) {
        return QByteArray::fromStdString(value.dump(-1, ' ', true));
    }
    // A name or id from a listing as one URL path segment: what could end the segment or start
    // the query ("/", "?", "#", "%") is percent-encoded; ids and backup names pass unchanged.
    static QString pathSegment(const QString& value);
    static HttpRequest request(const QByteArray& method, const QString& url);

  private:
    QString tokenKey() const { return m_providerId + QStringLiteral("_backup_token"); }
    QString accountNameKey() const { return m_providerId + QStringLiteral("_backup_account_name"); }
    QCoro::Task<QString> requireToken();
    QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<QString> token);
    QCoro::Task<void> throwOnFailure(int status, int alsoAccepted = 200);
    // Keeps the token and, when the service named one, the account name.
    QCoro::Task<void> storeConnection(QString token, std::optional<QString> accountName);
    QCoro::Task<void> requireCompleteUpload(std::optional<qint64> reportedSize, qsizetype sent, QString token,
                                            HttpRequest deleteRequest);

    QString m_providerId;
    QString m_displayName;
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<CredentialStore> m_credentials;
    std::shared_ptr<HttpClient> m_http;
};
