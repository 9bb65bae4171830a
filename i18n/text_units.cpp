#include "i18n/text_units.h"

#include <qcorotimer.h>

#include <chrono>

TextUnitNotLoaded::TextUnitNotLoaded(AppLocale locale)
    : std::logic_error("the texts of " + locale.toString().toStdString() + " are not loaded"),
      m_locale(locale) {}

TextUnits& TextUnits::shared() {
    static TextUnits units;
    return units;
}

bool TextUnits::isLoaded(AppLocale locale) const {
    return locale == AppLocale::en || m_loaded.test(locale.index());
}

QCoro::Task<void> TextUnits::load(AppLocale locale) {
    if (isLoaded(locale))
        co_return;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    m_loaded.set(locale.index());
}
