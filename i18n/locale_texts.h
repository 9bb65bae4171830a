#pragma once

#include "i18n/app_locale.h"

#include <QString>
#include <QStringView>

#include <initializer_list>

// The texts of one locale over the English base: a key the locale lacks reads the
// English text. A small value (a locale and a table pointer), copied into every section.
class LocaleTexts {
  public:
    explicit LocaleTexts(AppLocale locale);

    AppLocale locale() const { return m_locale; }
    // The locale's own text of a key; a null view when the locale does not carry it.
    QStringView own(int key) const;
    // The text shown for a key: the locale's own, else the English one.
    QStringView shown(int key) const;

    // A plain text; refers to the constant, allocates nothing.
    QString text(int key) const;
    // A parameterized text with the values in the key's parameter order.
    QString format(int key, std::initializer_list<QString> values) const;

    // Puts each value where "{name}" of its parameter stands, in one pass: inserted values
    // are never searched again, and a brace that names no parameter stays as it is.
    static QString insert(QStringView text, int key, const QString* values);

  private:
    AppLocale m_locale;
    const QStringView* m_texts;
};
