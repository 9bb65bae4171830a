#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantHash>

// What the look-up by flat key gives for a key: the text of a plain key, or for a
// parameterized key a builder that takes the key's named parameters.
class TranslationValue {
  public:
    TranslationValue(int key, QStringView text) : m_key(key), m_text(text) {}

    bool isBuilder() const;
    // The key's named parameters in order; empty for a plain text.
    QStringList parameters() const;

    // The text of a plain key. Throws std::logic_error for a builder, whose text is not
    // meant to be shown with its placeholders.
    QString text() const;
    // The builder's text with every named parameter inserted in its plain text form
    // (an integer in decimal, without grouping); arguments it does not name are ignored.
    // Throws std::invalid_argument when one of the key's parameters is missing.
    QString operator()(const QVariantHash& arguments) const;

  private:
    int m_key;
    QStringView m_text;
};
