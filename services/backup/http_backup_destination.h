#pragma once

#include "platform/credentials/credential_store.h"
#include "platform/http/http_client.h"
#include "platform/prefs/preferences_store.h"
#include "services/backup/backup_destination.h"

#include <nlohmann/json.hpp>

#include <vector>
#include <memory>

// What the cloud drives reached over HTTP with a pasted bearer token share: the token under
// "<providerId>_backup_token" in the credential store, the account name under
// "<providerId>_backup_account_name" in the preferences, and the steps every request goes through.
class HttpBackupDestination : public BackupDestination {
  public:
    using Json = nlohmann::ordered_json;

    QString providerId() const override { return m_providerId; }
    std::optional<QString> connectedAccountName() const override;
    // Connected exactly while a token is stored.
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<void> disconnect() override;

  protected:
    HttpBackupDestination(QString providerId, QString displayName, std::shared_ptr<PreferencesStore> preferences,
                          std::shared_ptr<CredentialStore> credentials, std::shared_ptr<HttpClient> http);

    const QString& displayName() const { return m_displayName; }

    // The stored token; `unauthorized` "<name> is not connected" when there is none.
    QCoro::Task<QString> requireToken();
    // Sends the request, with the bearer token when one is given. No answer at all fails as
    // `offline` with the transport's message; an answer of any status is returned.
    QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<QString> token);
    // Nothing for 200 or `alsoAccepted`. 401 forgets the credentials and fails as `unauthorized`
    // "<name> authorization was revoked"; any other status fails as `api` "<name> API error <status>".
    QCoro::Task<void> throwOnFailure(int status, int alsoAccepted = 200);
    // Keeps the token and, when the service named one, the account name.
    QCoro::Task<void> storeConnection(QString token, std::optional<QString> accountName);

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

    // After a successful upload: when the service reports a size other than what was sent, the
    // stored file is incomplete. It is deleted (best effort) and the upload fails, so no listing
    // ever offers a torn backup for restore.
    QCoro::Task<void> requireCompleteUpload(std::optional<qint64> reportedSize, qsizetype sent, QString token,
                                            HttpRequest deleteRequest);
    // The size the service reports for a stored file: a number, or a decimal text (Google Drive).
    static std::optional<qint64> reportedSize(const Json& file);

  private:
    QString tokenKey() const { return m_providerId + QStringLiteral("_backup_token"); }
    QString accountNameKey() const { return m_providerId + QStringLiteral("_backup_account_name"); }

    QString m_providerId;
    QString m_displayName;
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<CredentialStore> m_credentials;
    std::shared_ptr<HttpClient> m_http;
};
