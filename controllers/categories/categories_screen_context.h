#pragma once

#include "controllers/screen_context.h"

#include <QString>

// What every controller of the categories screen reaches.
using CategoriesScreenContext = ScreenContext;

// What a tab shows while its read models load: a spinner until each has a value, then its content,
// kept while they recompute; the first failure (in the tab's order) instead of the content.
struct TabLoadState {
    enum class Kind { loading, failed, ready };
    Kind kind = Kind::ready;
    QString errorText; // "Error loading apps: " and the error

    bool operator==(const TabLoadState&) const = default;
};
