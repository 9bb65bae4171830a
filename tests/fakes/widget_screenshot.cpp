/*
 * Lays widgets out at a given size, grabs them into pixmaps and writes PNG files, creating folders
 * as needed. Both two-size functions take their file names from one helper and go on to the second
 * size when the first fails to save, returning true only if both were written.
 */
#include "fakes/widget_screenshot.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

bool saveWidgetScreenshot(QWidget* widget, const QString& path, QSize size) {
    if (!widget)
        return false;
    if (size.isValid())
        widget->resize(size);
    widget->ensurePolished();
    // A widget that isn't shown may still have a pending layout; activating it places the children
    // before the grab.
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

namespace {

// Any size other than kSmallWindow gets the maximised name.
QString sizedPath(const QString& folder, const QString& name, QSize size) {
    return QDir(folder).filePath(name + (size == kSmallWindow ? QStringLiteral("-960x700.png")
                                                               : QStringLiteral("-maximised.png")));
}

} // namespace

bool saveAtWindowSizes(QWidget* screen, const QString& folder, const QString& name) {
    bool saved = true;
    // The save comes before `&& saved`, so a failure doesn't short-circuit the next size.
    for (const QSize size : {kSmallWindow, kMaximisedWindow})
        saved = saveWidgetScreenshot(screen, sizedPath(folder, name, size), size) && saved;
    return saved;
}

bool saveDialogOverWindow(QWidget* window, QWidget* dialog, const QString& folder, const QString& name) {
    if (!window || !dialog)
        return false;
    const QSize before = window->size();
    bool saved = true;
    for (const QSize size : {kSmallWindow, kMaximisedWindow}) {
        window->resize(size);
        if (window->layout())
            window->layout()->activate();
        dialog->ensurePolished();
        if (dialog->layout())
            dialog->layout()->activate();
        QApplication::processEvents();
        QPixmap shot = window->grab();
        {
            // The painter's scope ends before the pixmap is saved.
            QPainter painter(&shot);
            painter.fillRect(QRect(QPoint(0, 0), size), QColor(0, 0, 0, 110));
            const QPixmap front = dialog->grab();
            // Centring needs logical pixels: at a ratio of 2, a 400x300 dialog grabs as 800x600
            // but must count as 400x300, landing at (280, 200) in 960x700.
            const QSize frontSize = front.deviceIndependentSize().toSize();
            painter.drawPixmap(QPoint((size.width() - frontSize.width()) / 2, (size.height() - frontSize.height()) / 2),
                               front);
        }
        const QString path = sizedPath(folder, name, size);
        QDir().mkpath(QFileInfo(path).absolutePath());
        saved = shot.save(path, "PNG") && saved;
    }
    window->resize(before);
    return saved;
}
