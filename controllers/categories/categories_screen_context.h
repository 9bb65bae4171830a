#pragma once

#include "controllers/screen_context.h"
#include "controllers/write_failure.h"
#include "i18n/translations.h"

#include <QString>

// What every controller of the categories screen reaches.
using CategoriesScreenContext = ScreenContext;

// The messages of a rule or a category setting that could not be stored (or removed).
inline std::function<void(const QString&)> ruleSaveFailed(const CategoriesScreenContext& context) {
    return context.failureSayer([](const Translations& texts, const QString& reason) {
        return texts.categories.rule_save_failed(reason);
    });
}
inline std::function<void(const QString&)> ruleDeleteFailed(const CategoriesScreenContext& context) {
    return context.failureSayer([](const Translations& texts, const QString& reason) {
        return texts.categories.rule_delete_failed(reason);
    });
}
// A rule written or deleted here that the cloud did not take yet: said once; the change holds here.
inline std::function<void(const QString&)> ruleNotSent(const CategoriesScreenContext& context) {
    return context.failureSayer([](const Translations& texts, const QString& reason) {
        return texts.categories.rule_not_sent(reason);
    });
}
// What is said of a rule's write or deletion that could not be stored here, or not sent yet.
inline CarryOut ruleWriteSaid(const CategoriesScreenContext& context, bool deletion) {
    return {.sayNotStored = deletion ? ruleDeleteFailed(context) : ruleSaveFailed(context),
            .sayNotSent = ruleNotSent(context)};
}
inline std::function<void(const QString&)> categorySaveFailed(const CategoriesScreenContext& context) {
    return context.failureSayer([](const Translations& texts, const QString& reason) {
        return texts.categories.category_save_failed(reason);
    });
}

// What a tab shows while its read models load: a spinner until each has a value, then its content,
// kept while they recompute; the first failure (in the tab's order) instead of the content.
struct TabLoadState {
    enum class Kind { loading, failed, ready };
    Kind kind = Kind::ready;
    QString errorText; // "Error loading apps: " and the error

    bool operator==(const TabLoadState&) const = default;
};
