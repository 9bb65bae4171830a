#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The operating system's locale as the interface language follows it.
class DeviceLocale : public QObject {
    Q_OBJECT
  public:
    struct Parts {
        QString language; // "de"
        QString script;   // "Latn", or empty
        QString country;  // "DE", or empty
    };

    using QObject::QObject;

    virtual Parts current() const = 0;
    // The user's preferred languages as tags ("de-DE"), most preferred first.
    virtual QStringList preferredLanguageTags() const = 0;

  signals:
    // The preferred locales changed.
    void preferredLocalesChanged();
};

// Reads Qt's system locale and reports the application's locale-change events.
class SystemDeviceLocale final : public DeviceLocale {
    Q_OBJECT
  public:
    explicit SystemDeviceLocale(QObject* parent = nullptr);

    Parts current() const override;
    QStringList preferredLanguageTags() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
