/*
 * Rethrows the held error so that the order of the catch clauses, user-facing first, picks the
 * text to show.
 */
#include "utils/user_facing_error.h"

QString userErrorText(std::exception_ptr error) {
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        return e.userMessage();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
