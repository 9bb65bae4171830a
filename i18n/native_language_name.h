#pragma once

#include "i18n/app_locale.h"

#include <QString>

// The name of a locale's language in that language ("Deutsch", "日本語"), the same in every
// interface language, as language pickers show it.
QString nativeLanguageName(AppLocale locale);
