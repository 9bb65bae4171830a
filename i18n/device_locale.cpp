#include "i18n/device_locale.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

SystemDeviceLocale::SystemDeviceLocale(QObject* parent) : DeviceLocale(parent) {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

DeviceLocale::Parts SystemDeviceLocale::current() const {
    const QLocale system = QLocale::system();
    return {QLocale::languageToCode(system.language()),
            system.script() == QLocale::AnyScript ? QString() : QLocale::scriptToCode(system.script()),
            system.territory() == QLocale::AnyTerritory ? QString()
                                                        : QLocale::territoryToCode(system.territory())};
}

QStringList SystemDeviceLocale::preferredLanguageTags() const {
    return QLocale::system().uiLanguages();
}

bool SystemDeviceLocale::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange)
        emit preferredLocalesChanged();
    return false;
}
