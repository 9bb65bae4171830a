#include "host/application_identity.h"

#include "quarn_version.h"

#include <QCoreApplication>

void SetApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("io.quarn"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUARN_APP_VERSION));
}
