#include "i18n/device_locale.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace device_locale_test {

TEST(SystemDeviceLocale, ReportsTheApplicationsLocaleChanges) {
    SystemDeviceLocale device;
    int changes = 0;
    QObject::connect(&device, &DeviceLocale::preferredLocalesChanged, [&] { ++changes; });
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(device.current().language.isEmpty());
    EXPECT_FALSE(device.preferredLanguageTags().isEmpty());
}

} // namespace device_locale_test
