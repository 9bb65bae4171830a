#pragma once

#include <QSize>
#include <QString>

class QWidget;

// Renders a widget offscreen to a PNG so a screen can be looked at; resizes it first when a size is given.
bool saveWidgetScreenshot(QWidget* widget, const QString& path, QSize size = QSize());

// Where screenshots of `area` go: $QUARN_SCREENSHOT_DIR when set, else a folder under the temporary folder.
QString screenshotFolder(const QString& area);
