#pragma once

#include <QString>

#include <optional>

// Whether an application counts as a browser: its lower-cased name holds one of the browser words.
bool isBrowserApp(const QString& appName);

// The web domain a browser window shows: the host of its address, else the first dotted word of its
// title, else the domain of a well-known service that the title names. Always lower case, without
// scheme, "www." or port. None for applications that are not browsers, whatever their titles show.
std::optional<QString> extractUrlDomain(const QString& appName, const QString& windowTitle,
                                        const std::optional<QString>& url = std::nullopt);
