#pragma once

#include "utils/user_facing_error.h"

#include <QCborValue>
#include <QString>

#include <stdexcept>

// The other side answered a method call with an error; the user reads its message.
class PlatformException : public std::runtime_error, public UserFacingError {
public:
    PlatformException(QString code, QString message, QCborValue details = QCborValue(QCborValue::Null));

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const QCborValue& details() const { return m_details; }
    QString userMessage() const override { return m_message; }

private:
    QString m_code;
    QString m_message;
    QCborValue m_details;
};
