#pragma once

#include "platform/prefs/preferences_store.h"
#include "services/integrations/import_service_descriptor.h"
#include "services/integrations/net/api_client.h"
#include "services/integrations/oauth/token_store.h"
#include "services/integrations/task_import_exception.h"
#include "services/integrations/task_import_integration.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// What every single-account import service shares: its stored entries (credentials in the
// credential store, the rest in the preferences), connected while its credentials exist, the
// account name, disconnecting, and turning failures into TaskImportExceptions. Nothing is held
// between calls: every operation reads the stores afresh.
//
// Instances live in shared_ptr: an operation keeps its service alive until it ends.
class ImportService : public TaskImportIntegration, public std::enable_shared_from_this<ImportService> {
  public:
    const ImportServiceDescriptor& descriptor() const { return m_descriptor; }

    // Whether every entry of `connectedWhen` is stored; nothing is sent.
    QCoro::Task<bool> isConnected() override;
    std::optional<QString> connectedAccountName() const override;
    // Removes every entry of the service, in the descriptor's order.
    QCoro::Task<void> disconnect() override;

  protected:
    ImportService(const ImportServiceDescriptor& descriptor, std::shared_ptr<PreferencesStore> preferences,
                  std::shared_ptr<TokenStore> tokens, std::shared_ptr<HttpClient> http, QUrl apiBase);

    const std::shared_ptr<ApiClient>& api() const { return m_api; }
    const std::shared_ptr<HttpClient>& http() const { return m_http; }
    const std::shared_ptr<TokenStore>& tokens() const { return m_tokens; }

    // The stored value of any entry of the service.
    QCoro::Task<std::optional<QString>> stored(QString key);
    // The values of these entries, all of them, or `unauthorized` "{name} is not connected" before
    // any request.
    QCoro::Task<QStringList> require(QStringList keys);
    QCoro::Task<QString> requireOne(QString key);
    // Writes an entry where it lives.
    QCoro::Task<void> store(QString key, QString value);
    // The account name, when the profile gave one; otherwise an earlier one stays.
    QCoro::Task<void> storeAccountName(std::optional<QString> name);

    // Sends through `api` with this "Authorization" value (none: no header). A request that got no
    // answer is `offline` with the failure's own text, from which every text of `secrets` (and its
    // percent-encoded form) has been removed.
    static QCoro::Task<HttpResponse> sendVia(std::shared_ptr<ApiClient> api, HttpRequest request,
                                             std::optional<QByteArray> authorization, QStringList secrets);
    // Sends through the service's own API with "Authorization: Bearer <token>", the same way.
    QCoro::Task<HttpResponse> sendBearer(HttpRequest request, QString token);
    // The answer's status judged: 200 passes; a 401 with `revocationCheck` disconnects and is
    // `unauthorized` "{name} authorization was revoked"; anything else `api` "{name} API error N".
    QCoro::Task<void> expectOk(int status, bool revocationCheck);
    // Disconnects, then `unauthorized` "{name} authorization was revoked".
    QCoro::Task<void> revoked();
    TaskImportException apiError(int status) const;
    TaskImportException apiError(const QString& detail) const;

    // The decoded answer, naming the service (never the body) when it is not what was asked for.
    nlohmann::ordered_json object(const HttpResponse& response) const;
    nlohmann::ordered_json list(const HttpResponse& response) const;

  private:
    const ImportServiceDescriptor& m_descriptor;
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<TokenStore> m_tokens;
    std::shared_ptr<HttpClient> m_http;
    std::shared_ptr<ApiClient> m_api;
};
