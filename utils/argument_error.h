#pragma once

#include <QString>

#include <stdexcept>

// A call given an argument it cannot work with. Its text names the argument, says why and shows the
// value given: Invalid argument (message): Feedback message must not be empty: "  ".
class ArgumentError : public std::invalid_argument {
  public:
    ArgumentError(QString name, QString message, QString invalidValue)
        : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2: \"%3\"")
                                    .arg(name, message, invalidValue)
                                    .toStdString()),
          m_name(std::move(name)), m_message(std::move(message)), m_invalidValue(std::move(invalidValue)) {}

    const QString& name() const { return m_name; }
    const QString& message() const { return m_message; }
    const QString& invalidValue() const { return m_invalidValue; }

  private:
    QString m_name;
    QString m_message;
    QString m_invalidValue;
};
