/*
 * Parses a text strictly as a URL, passes it to the launcher and folds the different ways this can
 * fail into one logged warning.
 */
#include "services/shell/external_url.h"

#include "platform/log/app_logger.h"

void launchExternalUrl(const QString& url, UrlLauncher* launcher) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return;
    QString failure;
    try {
        // The null test must come first because the last branch calls through the pointer, and the
        // address is checked before the desktop gets it.
        if (!launcher)
            failure = QStringLiteral("no URL launcher installed");
        else if (!UrlLauncher::isAllowed(parsed))
            failure = QStringLiteral("only http and https addresses are opened");
        else if (!launcher->openExternal(parsed))
            failure = QStringLiteral("the desktop could not open it");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty())
        AppLogger::warning(QStringLiteral("RemoteConfigUiHelpers"), QStringLiteral("Could not launch URL"),
                           ErrorInfo(QStringLiteral("UrlLaunchError"), failure));
}
