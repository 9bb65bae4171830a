#pragma once

#include <QCborValue>
#include <QString>

// One call on a method channel: the method's name and its argument value (null when none).
struct MethodCall {
    QString method;
    QCborValue arguments;
};
