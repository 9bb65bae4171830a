/*
 * Gives a widget an accessibility role by storing it as a dynamic property that a factory reads
 * when Qt asks for the widget's interface. setAccessibleRole installs the factory on its first
 * call and writes the property; roleFactory then builds a RoleAccessible, which reads name, state
 * and press action from the widget when asked. Qt caches an interface once it is made, so the role
 * has to be set before the widget is first queried.
 */
#include "widgets/accessible_role.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

constexpr const char* kRoleProperty = "quarnAccessibleRole";

class RoleAccessible : public QAccessibleWidget {
  public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name)
            return QAccessibleWidget::text(kind);
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget()); button && !button->text().isEmpty())
            return button->text();
        return widget()->toolTip();
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Named tab, yet true for list items and radio buttons too: these roles report being
        // chosen as selected, and the radio button reports it as checked as well.
        const bool tab = role() == QAccessible::PageTab || role() == QAccessible::ListItem ||
                         role() == QAccessible::RadioButton;
        const QVariant checked = widget()->property("checked");
        const QVariant selected = widget()->property("selected");
        // A valid "selected" property makes the widget checkable even when it holds false, so an
        // unchosen one reads as unchecked.
        const bool checkable = widget()->property("checkable").toBool() || selected.isValid();
        const bool on = checked.toBool() || selected.toBool();
        if (tab) {
            s.selectable = true;
            s.selected = on;
            if (role() == QAccessible::RadioButton) {
                s.checkable = true;
                s.checked = on;
            }
        } else if (checkable) {
            s.checkable = true;
            s.checked = on;
        }
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != pressAction() || !widget()->isEnabled()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            button->click();
            return;
        }
        // A widget that is no button gets a full Space keystroke, so its own key handling runs
        // whether it acts on the press or on the release.
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(widget(), &space);
        }
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    return role.isValid() ? new RoleAccessible(widget, QAccessible::Role(role.toInt())) : nullptr;
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, int(role));
}
