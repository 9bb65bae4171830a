#pragma once

#include "i18n/app_locale.h"

#include <QCoroTask>

#include <bitset>
#include <stdexcept>

// Raised when a translated locale's texts are used before its pack was loaded.
class TextUnitNotLoaded : public std::logic_error {
  public:
    explicit TextUnitNotLoaded(AppLocale locale);
    AppLocale locale() const { return m_locale; }

  private:
    AppLocale m_locale;
};

// Which locale packs are loaded. English is part of the application and always loaded.
// The packs are compiled in, so loading one only marks it usable; it still completes on
// a later turn of the event loop, so no caller comes to rely on a first switch to a
// language finishing synchronously. A loaded pack stays loaded.
class TextUnits {
  public:
    // The process-wide set.
    static TextUnits& shared();

    bool isLoaded(AppLocale locale) const;
    QCoro::Task<void> load(AppLocale locale);

  private:
    std::bitset<AppLocale::count> m_loaded;
};
