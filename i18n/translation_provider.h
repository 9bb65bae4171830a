#pragma once

#include "i18n/app_locale.h"

#include <QLocale>
#include <QObject>

#include <memory>

class LocaleSettings;
class Translations;

// Holds the translations that the screens below it show. Every locale change of the
// settings it registered with replaces them (the English ones while the new locale is
// still being built) and tells the screens to retranslate.
class TranslationProvider : public QObject {
    Q_OBJECT
  public:
    explicit TranslationProvider(LocaleSettings& settings, QObject* parent = nullptr);

    AppLocale locale() const { return m_locale; }
    const std::shared_ptr<const Translations>& translations() const { return m_translations; }
    // The toolkit's locale for the current language (language code alone).
    QLocale toolkitLocale() const { return QLocale(m_locale.languageCode()); }

  signals:
    // Sent on every update, also when the locale stayed the same: screens retranslate.
    void translationsChanged();

  private:
    friend class LocaleSettings;
    void update(AppLocale locale, std::shared_ptr<const Translations> translations);

    AppLocale m_locale;
    std::shared_ptr<const Translations> m_translations;
};
