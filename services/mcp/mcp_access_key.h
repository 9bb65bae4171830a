#pragma once

#include "platform/cloud/async_result.h"
#include "platform/credentials/credential_store.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The install's secret that agents present to the agent server ("Authorization: Bearer <token>").
// Made once, at random, and kept in the credential store only; the server and the agent connector
// read it from here.
class McpAccessKey {
  public:
    static inline const QString kCredentialKey = QStringLiteral("mcp_server_access_token");

    explicit McpAccessKey(std::shared_ptr<CredentialStore> store);

    // The token: the stored one, else a new one, stored before it is given out. Calls made while one
    // is under way share it; a failure (no credential store) is not kept, so the next call tries again.
    QCoro::Task<QString> token();

    // 32 random bytes from the system's generator, as base64url text without padding.
    static QString generate();

  private:
    struct Shared {
        std::shared_ptr<CredentialStore> store;
        std::shared_ptr<AsyncResult<QString>> pending; // the read under way or done
    };
    static QCoro::Task<QString> tokenOf(std::shared_ptr<Shared> shared);
    static QCoro::Task<void> load(std::shared_ptr<CredentialStore> store, std::shared_ptr<AsyncResult<QString>> result);

    // Outlives this object while a read runs.
    std::shared_ptr<Shared> m_shared;
};
