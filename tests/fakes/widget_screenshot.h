#pragma once

#include <QSize>
#include <QString>

class QWidget;

// Renders a widget offscreen to a PNG so a screen can be looked at; resizes it first when a size is given.
bool saveWidgetScreenshot(QWidget* widget, const QString& path, QSize size = QSize());

// The two window sizes every screen and dialog is looked at in: the smallest window the layouts are made
// for, and a maximised one on a full-HD screen.
inline const QSize kSmallWindow(960, 700);
inline const QSize kMaximisedWindow(1920, 1040);

// Saves `screen` at both window sizes as <folder>/<name>-960x700.png and <name>-maximised.png.
bool saveAtWindowSizes(QWidget* screen, const QString& folder, const QString& name);

// Saves `dialog` as it stands over `window` (dimmed behind it, centred) at both window sizes, as
// <folder>/<name>-960x700.png and <name>-maximised.png.
bool saveDialogOverWindow(QWidget* window, QWidget* dialog, const QString& folder, const QString& name);

// Where screenshots of `subfolder` go: $QUARN_SCREENSHOT_DIR/<subfolder>, else a folder under the
// system's temporary folder (never inside the source tree).
QString screenshotFolder(const QString& subfolder);
