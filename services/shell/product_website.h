#pragma once

#include <QString>

// The product web site (terms, privacy policy). Its address is a build setting.
class ProductWebsite {
  public:
    // The site's base address without a trailing slash.
    static QString baseUrl();
    // The address of a page of the site; `path` starts with "/".
    static QString pageUrl(const QString& path);
};
