/*
 * Rejects each import with an unauthorized error naming the service, even for an account id that
 * the store does list.
 */
#include "services/integrations/disconnected_multi_account_import.h"

#include "services/integrations/task_import_exception.h"

DisconnectedMultiAccountImport::DisconnectedMultiAccountImport(std::shared_ptr<AccountStore> store,
                                                               QString serviceName)
    : m_store(std::move(store)), m_serviceName(std::move(serviceName)) {}

QCoro::Task<std::vector<ExternalTaskCard>> DisconnectedMultiAccountImport::fetchImportableCards(QString) {
    throw TaskImportException(TaskImportErrorType::unauthorized,
                              m_serviceName + QStringLiteral(" account is not connected"));
    // Keeps the function a coroutine, so callers meet the exception where they await the result.
    co_return std::vector<ExternalTaskCard>();
}
