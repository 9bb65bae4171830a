/*
 * Makes UUID text through QUuid: v4 is random, v5 hashes the name's UTF-8 bytes, so equal names
 * give equal ids.
 */
#include "utils/uuid.h"

#include <QUuid>

namespace Uuid {

QString v4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString v5(const QString& name) {
    // RFC 4122 namespace for URLs.
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    return QUuid::createUuidV5(urlNamespace, name.toUtf8()).toString(QUuid::WithoutBraces);
}

} // namespace Uuid
