#pragma once

#include "platform/launcher/url_launcher.h"

#include <QString>

// Opens a web page (terms, privacy policy …) in the default browser. Text that is not a URL is
// ignored; a URL that cannot be opened is logged as a warning. Never throws.
void launchExternalUrl(const QString& url, UrlLauncher* launcher = UrlLauncher::shared().get());
