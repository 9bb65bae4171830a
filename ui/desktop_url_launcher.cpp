/*
 * Passes an address on to the desktop only after isAllowed accepts it.
 */
#include "ui/desktop_url_launcher.h"

#include <QDesktopServices>

bool DesktopUrlLauncher::openExternal(const QUrl& url) { return isAllowed(url) && QDesktopServices::openUrl(url); }

void installDesktopUrlLauncher() {
    UrlLauncher::setShared(std::make_shared<DesktopUrlLauncher>());
}
