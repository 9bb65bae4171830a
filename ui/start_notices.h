#pragma once

#include <QString>

class QWidget;

// What the start tells the user on the window besides its screens: each once, where the start found it.
namespace StartNotices {

// The toasts of the whole run shown over `content` (the window's content), from the first one on.
void showToastsOn(QWidget* content);
// At the start that found the queue of pending uploads damaged (and set it aside) or shut.
void tellAboutSetAsideUploads();
// At the start that finished a clear of the local data the last run's end cut short.
void tellAboutFinishedClear();
// From now on: a sign-in (or an outside service's) the keyring would not keep is told once a run, with
// that it lasts only until the app ends.
void tellWhenCredentialsAreNotKept();
// A start that failed says so in the window's slot, with what failed.
void showStartupFailure(QWidget* slot, const QString& text);

} // namespace StartNotices
