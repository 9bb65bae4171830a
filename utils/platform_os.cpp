/*
 * The name is fixed at compile time: neither Windows nor macOS means "linux".
 */
#include "utils/platform_os.h"

#include <QtGlobal>

QString platformOsName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}
