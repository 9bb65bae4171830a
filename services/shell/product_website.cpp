/*
 * Strips all trailing slashes from the configured site address, so appending "/page" gives exactly
 * one slash.
 */
#include "services/shell/product_website.h"

#include "quarn_build_config.h"

QString ProductWebsite::baseUrl() {
    QString url = QStringLiteral(QUARN_WEBSITE_URL);
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString ProductWebsite::pageUrl(const QString& path) {
    return baseUrl() + path;
}
