#include "services/integrations/unavailable_authorization_flow.h"

#include "services/integrations/task_import_exception.h"

UnavailableAuthorizationFlow::UnavailableAuthorizationFlow(QString serviceName)
    : m_serviceName(std::move(serviceName)) {}

QCoro::Task<PendingAuthorization> UnavailableAuthorizationFlow::begin() {
    throw TaskImportException(TaskImportErrorType::api,
                              m_serviceName + QStringLiteral(" sign-in is not available"));
    co_return PendingAuthorization();
}
