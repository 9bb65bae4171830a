/*
 * Builds the two windows a start can show before the main one: a notice that returns at once and
 * stays while its pointer lives, and an error box that holds the caller until it is closed.
 */
#include "ui/running_copy_notices.h"

#include "i18n/translations.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

std::unique_ptr<QWidget> showCopyWaitNotice() {
    // Without a parent it is a window of its own; the labels are its children and go with it.
    auto notice = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    const auto texts = t();
    notice->setWindowTitle(QStringLiteral("Quarn"));
    notice->setAccessibleName(texts->startup.waiting_title());
    auto* layout = new QVBoxLayout(notice.get());
    auto* title = new QLabel(texts->startup.waiting_title(), notice.get());
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* body = new QLabel(texts->startup.waiting_for_copy(), notice.get());
    body->setWordWrap(true);
    body->setFocusPolicy(Qt::StrongFocus); // the text is reached and read with the keyboard
    layout->addWidget(title);
    layout->addWidget(body);
    notice->setMinimumWidth(420);
    notice->show();
    body->setFocus();
    return notice;
}

void showCannotStartBox(const QString& text) {
    // The cast fails for an application without widgets, or for none at all, and the platform is
    // then not asked.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() != QStringLiteral("offscreen"))
        QMessageBox::critical(nullptr, QStringLiteral("Quarn"), text);
}
