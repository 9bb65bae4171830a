#include "fakes/widget_screenshot.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

bool saveWidgetScreenshot(QWidget* widget, const QString& path, QSize size) {
    if (!widget)
        return false;
    if (size.isValid())
        widget->resize(size);
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    QApplication::processEvents();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return widget->grab().save(path, "PNG");
}

QString screenshotFolder(const QString& subfolder) {
    const QString configured = qEnvironmentVariable("QUARN_SCREENSHOT_DIR");
    return QDir(configured.isEmpty() ? QDir::temp().filePath(QStringLiteral("quarn-screenshots")) : configured)
        .filePath(subfolder);
}
