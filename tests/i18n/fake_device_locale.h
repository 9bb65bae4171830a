#pragma once

#include "i18n/device_locale.h"

// The operating system's locale as a test sets it.
class FakeDeviceLocale final : public DeviceLocale {
  public:
    Parts current() const override { return m_parts; }
    QStringList preferredLanguageTags() const override { return m_tags; }

    void set(const QString& language, const QString& country = {}) {
        m_parts = {language, {}, country};
        m_tags = {country.isEmpty() ? language : language + u'-' + country};
    }
    // The user changes the system language.
    void change(QStringList tags) {
        m_tags = std::move(tags);
        emit preferredLocalesChanged();
    }

  private:
    Parts m_parts{QStringLiteral("en"), {}, QStringLiteral("US")};
    QStringList m_tags{QStringLiteral("en-US")};
};
