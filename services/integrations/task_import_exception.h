#pragma once

#include "services/integrations/integration_exception.h"

enum class TaskImportErrorType { unauthorized, offline, api };

// "TaskImportErrorType.offline" and so on.
inline QString toString(TaskImportErrorType type) {
    return QStringLiteral("TaskImportErrorType.") + IntegrationErrorKinds::name(type);
}

// A failure of an import service: not connected or credentials refused (`unauthorized`), the
// service not reached (`offline`), or an answer the caller does not handle (`api`).
class TaskImportException : public IntegrationException<TaskImportErrorType> {
  public:
    TaskImportException(TaskImportErrorType type, QString message)
        : IntegrationException("TaskImportException", type, std::move(message)) {}
};
