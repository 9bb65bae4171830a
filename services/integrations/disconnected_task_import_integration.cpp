/*
 * Gives fixed answers without contacting a service: credentials are ignored and refused,
 * disconnecting has nothing to forget, and fetching cards throws an error built from the service
 * name.
 */
#include "services/integrations/disconnected_task_import_integration.h"

#include "services/integrations/task_import_exception.h"

DisconnectedTaskImportIntegration::DisconnectedTaskImportIntegration(QString serviceName)
    : m_serviceName(std::move(serviceName)) {}

QCoro::Task<bool> DisconnectedTaskImportIntegration::isConnected() {
    co_return false;
}

QCoro::Task<bool> DisconnectedTaskImportIntegration::connect(QString, QString) {
    co_return false;
}

QCoro::Task<void> DisconnectedTaskImportIntegration::disconnect() {
    co_return;
}

QCoro::Task<std::vector<ExternalTaskCard>> DisconnectedTaskImportIntegration::fetchImportableCards() {
    throw TaskImportException(TaskImportErrorType::unauthorized,
                              m_serviceName + QStringLiteral(" is not connected"));
    // The throw above always comes first; this line only makes the body a coroutine that delivers
    // the exception through its task.
    co_return std::vector<ExternalTaskCard>();
}
