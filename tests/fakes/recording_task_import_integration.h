#pragma once

#include "services/integrations/task_import_exception.h"
#include "platform/cloud/async_result.h"
#include "services/integrations/task_import_integration.h"

#include <QStringList>

#include <optional>
#include <vector>

// An import source with scripted cards, connection and failure; records each call by name.
class RecordingTaskImportIntegration final : public TaskImportIntegration {
  public:
    QCoro::Task<bool> isConnected() override {
        calls << QStringLiteral("isConnected");
        co_return connected;
    }
    std::optional<QString> connectedAccountName() const override { return accountName; }
    QCoro::Task<bool> connect(QString apiKey, QString token) override {
        calls << QStringLiteral("connect");
        if (hold)
            co_await *hold;
        if (connectFailure)
            throw *connectFailure;
        connected = acceptedToken.has_value() && token == *acceptedToken;
        co_return connected;
    }
    QCoro::Task<void> disconnect() override {
        calls << QStringLiteral("disconnect");
        connected = false;
        co_return;
    }
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override {
        calls << QStringLiteral("fetchImportableCards");
        if (failure)
            throw *failure;
        if (!connected)
            throw TaskImportException(TaskImportErrorType::unauthorized, QStringLiteral("Not connected"));
        // A named copy: GCC 12 moves a member named in co_return, which would empty the script.
        std::vector<ExternalTaskCard> fetched = cards;
        co_return fetched;
    }

    bool connected = true;
    std::optional<QString> accountName;
    std::optional<QString> acceptedToken; // `connect` succeeds with this token only
    std::shared_ptr<AsyncResult<void>> hold; // when set, `connect` answers once it completes
    std::vector<ExternalTaskCard> cards;
    std::optional<TaskImportException> failure;
    std::optional<TaskImportException> connectFailure; // thrown by `connect`
    QStringList calls;
};
