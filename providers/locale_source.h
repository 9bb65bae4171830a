#pragma once

#include "platform/async/stream.h"

#include <QCoroTask>
#include <QString>

// The locale settings as the language notifier needs them: the current language and its changes.
class LocaleSource {
public:
    virtual ~LocaleSource() = default;
    virtual QString currentLanguageCode() const = 0;
    // Makes the language current (loading its texts when needed); it then appears on `changes()`.
    virtual QCoro::Task<void> setCurrentLanguage(QString languageCode) = 0;
    virtual Stream<QString> changes() const = 0;
};
