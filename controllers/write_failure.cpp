#include "controllers/write_failure.h"

#include "platform/cloud/cloud_errors.h"
#include "platform/http/http_client.h"
#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_database.h"
#include "services/repository/storage_health.h"

std::optional<QString> localWriteFailureReason(std::exception_ptr failure) {
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError&) {
        return std::nullopt;
    } catch (const HttpTransportError&) {
        return std::nullopt;
    } catch (const SqliteError& e) {
        return StorageHealth::plainWords(e.code());
    } catch (...) {
        return ErrorInfo::fromCurrentException().userMessage;
    }
}
