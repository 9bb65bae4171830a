#pragma once

#include <QCborValue>
#include <QString>

#include <stdexcept>

// The other side answered a method call with an error.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message, QCborValue details = QCborValue(QCborValue::Null));

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const QCborValue& details() const { return m_details; }

private:
    QString m_code;
    QString m_message;
    QCborValue m_details;
};
