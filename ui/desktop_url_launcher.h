#pragma once

#include "platform/launcher/url_launcher.h"

// Opens allowed addresses through the desktop's handler for them.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool openExternal(const QUrl& url) override;
};
