#pragma once

#include <QCborValue>
#include <QString>

// The decoded answer to a method call: a value, an error, or "not implemented".
struct MethodReply {
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::notImplemented;
    QCborValue value;     // success only
    QString errorCode;    // error only
    QString errorMessage; // error only
    QCborValue errorDetails;

    static MethodReply success(QCborValue value) { return {Kind::success, std::move(value), {}, {}, {}}; }
    static MethodReply error(QString code, QString message, QCborValue details = QCborValue(QCborValue::Null)) {
        return {Kind::error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodReply notImplemented() { return {}; }
};
