#include "ui/dialog_frame.h"

#include "widgets/accessible_control.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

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
    const bool told = !label->isHidden() && label->text() == error;
    label->setText(error);
    label->setVisible(!error.isEmpty());
    for (QWidget* field : fields)
        if (field && field->accessibleDescription() != error)
            field->setAccessibleDescription(error);
    if (!error.isEmpty() && !told)
        AccessibleRoles::raiseAlert(label);
}
