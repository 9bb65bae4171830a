#pragma once

#include "platform/launcher/url_launcher.h"

// Opens allowed addresses through the desktop's handler for them.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool openExternal(const QUrl& url) override;
};

// Makes the desktop's handler the application's launcher (UrlLauncher::shared); start-up calls it.
void installDesktopUrlLauncher();
