#include "widgets/accessible_control.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr const char* kRole = "quarnAccessibleRole";
constexpr const char* kChecked = "quarnAccessibleChecked";
constexpr const char* kSelected = "quarnAccessibleSelected";
constexpr const char* kCaption = "quarnAccessibleCaption";
constexpr const char* kRovingGroup = "quarnRovingGroup";

// The reading of a widget that carries its role (and state) in its properties.
class ControlAccessible : public QAccessibleWidget {
  public:
    explicit ControlAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Role(widget->property(kRole).toInt())) {}

    QAccessible::Role role() const override { return QAccessible::Role(widget()->property(kRole).toInt()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant checked = widget()->property(kChecked);
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isCheckable()) {
            s.checkable = true;
            s.checked = button->isChecked();
        } else if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        const QVariant selected = widget()->property(kSelected);
        if (selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
                QString name = button->text();
                name.remove(QLatin1Char('&'));
                const QString caption = widget()->property(kCaption).toString();
                return caption.isEmpty() ? name : caption + QStringLiteral(", ") + name;
            }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (name != pressAction() || !widget()->isEnabled())
            return QAccessibleWidget::doAction(name);
        if (auto* control = qobject_cast<AccessibleControl*>(widget()))
            control->trigger();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget()))
            button->click();
    }
};

// A drop-down choice: its name says what is chosen and the entry chosen ("Status, Scheduled"), as a
// screen reader on Linux hears a choice by its name alone; its value is the entry; its list is its child.
class ChoiceAccessible : public QAccessibleWidget {
  public:
    explicit ChoiceAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        const QString chosen = box()->currentText();
        const QString label = box()->accessibleName();
        switch (t) {
        case QAccessible::Value:
            return chosen;
        case QAccessible::Name:
            return label.isEmpty() ? chosen : chosen.isEmpty() ? label : label + QStringLiteral(", ") + chosen;
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        return s;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        if ((name == showMenuAction() || name == pressAction()) && box()->isEnabled())
            box()->showPopup();
    }

  private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
    // Asked for the object's own class only, so Qt's readings of its own classes are not replaced.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()) ||
        !object->property(kRole).isValid())
        return nullptr;
    if (auto* box = qobject_cast<QComboBox*>(object))
        return new ChoiceAccessible(box);
    return new ControlAccessible(static_cast<QWidget*>(object));
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

AccessibleControl::AccessibleControl(QAccessible::Role role, QWidget* parent) : QWidget(parent) {
    AccessibleRoles::setRole(this, role);
    setFocusPolicy(Qt::StrongFocus);
}

void AccessibleControl::setAccessibleChecked(std::optional<bool> checked) {
    const QVariant value = checked ? QVariant(*checked) : QVariant();
    if (property(kChecked) == value)
        return;
    setProperty(kChecked, value);
    AccessibleRoles::notifyChecked(this);
}

void AccessibleControl::setAccessibleSelected(bool selected) {
    if (property(kSelected).isValid() && property(kSelected).toBool() == selected)
        return;
    setProperty(kSelected, selected);
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void AccessibleControl::keyPressEvent(QKeyEvent* event) {
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       event->key() == Qt::Key_Space;
    if (press && event->modifiers() == Qt::NoModifier) {
        // A held key does its click once.
        if (!event->isAutoRepeat())
            activate();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AccessibleControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void AccessibleControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void AccessibleControl::paintFocusRing(QPainter& p, const QRectF& box, const QColor& colour, double radius) const {
    if (!hasFocus())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(1.0);
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 2));
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    p.restore();
}

void placeInTabOrderAfter(QWidget* anchor, const QList<QWidget*>& controls) {
    if (!anchor || controls.isEmpty())
        return;
    // Qt orders only widgets that take the focus: the anchor does for the time of the ordering.
    const Qt::FocusPolicy policy = anchor->focusPolicy();
    if (policy == Qt::NoFocus)
        anchor->setFocusPolicy(Qt::TabFocus);
    QWidget* previous = anchor;
    for (QWidget* control : controls)
        if (control->focusPolicy() != Qt::NoFocus) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    if (policy == Qt::NoFocus)
        anchor->setFocusPolicy(Qt::NoFocus);
}

RoleButton::RoleButton(const QString& text, QAccessible::Role role, QWidget* parent) : QPushButton(text, parent) {
    AccessibleRoles::setRole(this, role);
}

namespace AccessibleRoles {

void setRole(QWidget* widget, QAccessible::Role role) {
    installFactory();
    widget->setProperty(kRole, int(role));
}

void setButtonCaption(QAbstractButton* button, const QString& caption) {
    button->setProperty(kCaption, caption);
    QAccessibleEvent event(button, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void notifyChecked(QWidget* widget) {
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void setRovingGroup(QWidget* group) {
    group->setProperty(kRovingGroup, true);
}

bool isRovingGroup(const QWidget* group) {
    return group && group->property(kRovingGroup).toBool();
}

void setChoiceName(QComboBox* box, const QString& name) {
    setRole(box, QAccessible::ComboBox);
    // A reading made before (its first entries are announced while a screen reader listens) stays in
    // Qt's cache: it makes way for this one.
    if (QAccessible::isActive())
        if (QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(box);
            reading && !dynamic_cast<ChoiceAccessible*>(reading))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(reading));
    box->setAccessibleName(name);
}

} // namespace AccessibleRoles
