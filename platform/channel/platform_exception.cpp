/*
 * Builds the exception's what() text from the code and message.
 */
#include "platform/channel/platform_exception.h"

namespace {
std::string describe(const QString& code, const QString& message) {
    return QStringLiteral("PlatformException(%1, %2)").arg(code, message).toStdString();
}
} // namespace

// The base is initialised before the members, so describe reads both strings before they are
// moved.
PlatformException::PlatformException(QString code, QString message, QCborValue details)
    : std::runtime_error(describe(code, message)), m_code(std::move(code)), m_message(std::move(message)),
      m_details(std::move(details)) {}
