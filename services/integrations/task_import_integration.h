#pragma once

#include "services/integrations/external_task_card.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// A single-account source of importable items (tasks, issues, cards, messages).
class TaskImportIntegration {
  public:
    virtual ~TaskImportIntegration() = default;

    // True when the credentials the service needs are stored.
    virtual QCoro::Task<bool> isConnected() = 0;
    // The account name stored at connection.
    virtual std::optional<QString> connectedAccountName() const = 0;
    // Checks the credentials with the service; on success stores them and the account name and
    // answers true; false when the service refuses them. A transport failure is thrown.
    // Only a few services use `apiKey`; the others are given the empty text.
    virtual QCoro::Task<bool> connect(QString apiKey, QString token) = 0;
    // Forgets the stored credentials and account data.
    virtual QCoro::Task<void> disconnect() = 0;
    // The items the user could import now, in the service's own order.
    // Throws TaskImportException (unauthorized, offline, api).
    virtual QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() = 0;
};
