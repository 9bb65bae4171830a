#include "host/application_identity.h"

#include "quarn_version.h"

#include <QGuiApplication>

void SetApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("io.quarn"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUARN_APP_VERSION));
    // The installed desktop entry: desktops match the window to its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.quarn.Quarn"));
}
