#include "controllers/write_failure.h"

#include "platform/cloud/cloud_errors.h"
#include "platform/http/http_client.h"
#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_database.h"
#include "i18n/translations.h"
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

std::optional<QString> cloudWriteFailureReason(std::exception_ptr failure) {
    if (!failure)
        return std::nullopt;
    const auto& texts = t()->preferences;
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& e) {
        // The queue's made-up answer when nothing could be sent.
        if (e.status() == 501)
            return texts.cloud_problem_unreachable();
        if (e.status() == 401 || e.status() == 403)
            return texts.cloud_problem_sign_in();
        return texts.cloud_problem_error(QString::number(e.status()));
    } catch (const HttpTransportError&) {
        return texts.cloud_problem_unreachable();
    } catch (...) {
        return std::nullopt;
    }
}
