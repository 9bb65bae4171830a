/*
 * Holds one language code and reports each setting of it on a stream.
 */
#pragma once

#include "platform/async/stream.h"
#include "providers/locale_source.h"

// Locale settings in memory: the current language code and its changes.
class FakeLocaleSource : public LocaleSource {
  public:
    explicit FakeLocaleSource(QString current = QStringLiteral("en")) : current(std::move(current)) {}

    QString current;
    QString currentLanguageCode() const override { return current; }
    QCoro::Task<void> setCurrentLanguage(QString languageCode) override {
        // Stored before it is announced, so a listener that asks for the current code gets the new
        // one. Setting the same code again is announced too.
        current = languageCode;
        m_changes.add(languageCode);
        co_return;
    }
    Stream<QString> changes() const override { return m_changes.stream(); }

  private:
    StreamController<QString> m_changes;
};
