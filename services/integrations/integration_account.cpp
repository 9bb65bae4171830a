#include "services/integrations/integration_account.h"

#include "models/record_error.h"

namespace {

QString requiredAccountText(const nlohmann::ordered_json& json, const char* key) {
    if (!json.is_object() || !json.contains(key) || !json.at(key).is_string())
        throw TypeError(std::string("IntegrationAccount: \"") + key + "\" must be text");
    return QString::fromStdString(json.at(key).get<std::string>());
}

} // namespace

nlohmann::ordered_json IntegrationAccount::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id.toStdString();
    json["provider"] = provider.toStdString();
    json["displayName"] = displayName.toStdString();
    json["connectedAt"] = connectedAt.toLocal().toIso8601().toStdString();
    return json;
}

IntegrationAccount IntegrationAccount::fromJson(const nlohmann::ordered_json& json) {
    IntegrationAccount account;
    account.id = requiredAccountText(json, "id");
    account.provider = requiredAccountText(json, "provider");
    account.displayName = requiredAccountText(json, "displayName");
    const QString connectedAt = requiredAccountText(json, "connectedAt");
    const auto parsed = DateTime::parse(connectedAt);
    if (!parsed)
        throw DateFormatError("IntegrationAccount: invalid connectedAt: " + connectedAt.toStdString());
    account.connectedAt = *parsed;
    return account;
}

size_t qHash(const IntegrationAccount& account, size_t seed) noexcept {
    return qHashMulti(seed, account.id, account.provider, account.displayName,
                      account.connectedAt.microsecondsSinceEpoch(), account.connectedAt.isUtc());
}
