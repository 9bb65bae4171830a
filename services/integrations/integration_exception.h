#pragma once

#include "utils/user_facing_error.h"

#include <QString>

#include <exception>
#include <string>

// The three kinds shared by the import and calendar failures.
namespace IntegrationErrorKinds {
// `Kind` is an enum with the values unauthorized, offline and api, in that order.
template <typename Kind> QString name(Kind kind) {
    switch (static_cast<int>(kind)) {
    case 0:
        return QStringLiteral("unauthorized");
    case 1:
        return QStringLiteral("offline");
    default:
        return QStringLiteral("api");
    }
}
} // namespace IntegrationErrorKinds

// A failure the user can act on, of one of three kinds, with a message. Its text form is
// "<ClassName>(<kind>): <message>"; the user is shown the message.
template <typename Kind> class IntegrationException : public std::exception, public UserFacingError {
  public:
    IntegrationException(const char* className, Kind type, QString message)
        : m_type(type), m_message(std::move(message)),
          m_text(QString::fromLatin1(className) + QLatin1Char('(') + IntegrationErrorKinds::name(type) +
                 QStringLiteral("): ") + m_message) {
        m_what = m_text.toStdString();
    }

    Kind type() const { return m_type; }
    const QString& message() const { return m_message; }
    const QString& toString() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }
    QString userMessage() const override { return m_message; }

  private:
    Kind m_type;
    QString m_message;
    QString m_text;
    std::string m_what;
};
