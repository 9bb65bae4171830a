#include "services/integrations/net/development_api_base.h"

#include <QHostAddress>
#include <QtGlobal>

QUrl developmentApiBase(const QString& providerId) {
    const QString name = QStringLiteral("QUARN_DEV_API_") + providerId.toUpper();
    const QUrl url(qEnvironmentVariable(name.toLatin1().constData()), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QUrl();
    const QString host = url.host();
    if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback())
        return url;
    return QUrl();
}
