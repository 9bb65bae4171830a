#include "ui/dialog_frame.h"

#include "widgets/accessible_control.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace {

// The bridge to assistive technology on Linux passes no alert on: an alert is heard there when it shows.
void tellShownAgain(QWidget* alert) {
    if (!QAccessible::isActive() || !alert->isVisible())
        return;
    QAccessibleEvent shown(alert, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace

void fixDialogFrame(QDialog* dialog) {
    Qt::WindowFlags flags = dialog->windowFlags();
    flags &= ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMinMaxButtonsHint);
    // Only a title and a close button: window managers add no maximise button to such a window.
    flags |= Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setSizeGripEnabled(false);
    if (dialog->minimumSize() != dialog->maximumSize() && dialog->layout())
        dialog->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void stylePlainDialogButton(QPushButton* button) {
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: palette(highlight); "
                                         "padding: 6px 10px; }"
                                         "QPushButton:hover { background: rgba(127,127,127,30); }"
                                         "QPushButton:disabled { color: rgba(127,127,127,140); }"));
}

void reserveErrorLine(QLabel* label, int lines) {
    label->ensurePolished(); // its own style sheet may set the font
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFixedHeight(label->fontMetrics().lineSpacing() * lines + 4);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
}

void showFieldError(QLabel* label, const QString& error, std::initializer_list<QWidget*> fields) {
    AccessibleRoles::setRole(label, QAccessible::AlertMessage);
    const bool showing = !label->isHidden();
    const bool told = showing && label->text() == error;
    label->setText(error);
    label->setVisible(!error.isEmpty());
    for (QWidget* field : fields)
        if (field && field->accessibleDescription() != error)
            field->setAccessibleDescription(error);
    if (!error.isEmpty() && !told) {
        AccessibleRoles::raiseAlert(label);
        // Shown just now, the bridge has told it as showing; a new text in a line already shown is told
        // as showing anew.
        if (showing)
            tellShownAgain(label);
    }
}

void raiseFieldError(QLabel* label) {
    if (label->isHidden() || label->text().isEmpty())
        return;
    AccessibleRoles::raiseAlert(label);
    tellShownAgain(label);
}
