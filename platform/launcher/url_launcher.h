#pragma once

#include <QUrl>

#include <memory>

// Opens web pages in the user's default browser. Only http and https addresses are ever opened:
// other schemes could start local programs or open local files.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when `url` is not allowed or could not be opened.
    virtual bool openExternal(const QUrl& url) = 0;

    static bool isAllowed(const QUrl& url) {
        return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
               !url.host().isEmpty();
    }

    // The launcher the application installed at start; none in the core alone.
    static std::shared_ptr<UrlLauncher> shared() { return holder(); }
    static void setShared(std::shared_ptr<UrlLauncher> launcher) { holder() = std::move(launcher); }

private:
    static std::shared_ptr<UrlLauncher>& holder() {
        static std::shared_ptr<UrlLauncher> launcher;
        return launcher;
    }
};
