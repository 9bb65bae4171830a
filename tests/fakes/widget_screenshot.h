#pragma once

#include <QSize>
#include <QString>

class QWidget;

// Renders a widget offscreen to a PNG so a screen can be looked at; resizes it first when a size is given.
bool saveWidgetScreenshot(QWidget* widget, const QString& path, QSize size = QSize());

// Where screenshots of `subfolder` go: $QUARN_SCREENSHOT_DIR/<subfolder>, else a folder under the
// system's temporary folder (never inside the source tree).
QString screenshotFolder(const QString& subfolder);
