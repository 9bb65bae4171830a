/*
 * Declares a locale source over settings it does not own, with its own stream of changes.
 */
#pragma once

#include "platform/async/stream.h"
#include "providers/locale_source.h"

#include <QPointer>

class LocaleSettings;

// The application's locale settings as the language notifier sees them.
class LocaleSettingsSource final : public LocaleSource {
  public:
    explicit LocaleSettingsSource(LocaleSettings* settings);
    // The connection's context is the settings object, not this one, so it would otherwise outlive
    // this source.
    ~LocaleSettingsSource() override { QObject::disconnect(m_connection); }

    QString currentLanguageCode() const override;
    QCoro::Task<void> setCurrentLanguage(QString languageCode) override;
    Stream<QString> changes() const override { return m_changes.stream(); }

  private:
    QPointer<LocaleSettings> m_settings;
    StreamController<QString> m_changes;
    QMetaObject::Connection m_connection;
};
