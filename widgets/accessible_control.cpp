#include "widgets/accessible_control.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr const char* kRole = "quarnAccessibleRole";
constexpr const char* kChecked = "quarnAccessibleChecked";
constexpr const char* kSelected = "quarnAccessibleSelected";
constexpr const char* kCaption = "quarnAccessibleCaption";
constexpr const char* kRovingGroup = "quarnRovingGroup";
constexpr const char* kChoiceNamed = "quarnChoiceNamed";

// Roles of an item of a group of which one is chosen: it reads as selected (a radio button as checked too).
bool isChoiceItem(QAccessible::Role role) {
    return role == QAccessible::PageTab || role == QAccessible::RadioButton || role == QAccessible::ListItem;
}

// The one reading of every widget that carries its role (and state) in its properties: its role, its
// name, its checked and selected state, and a press action that does what Enter does on it.
class ControlAccessible : public QAccessibleWidget {
  public:
    explicit ControlAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Role(widget->property(kRole).toInt())) {}

    QAccessible::Role role() const override { return QAccessible::Role(widget()->property(kRole).toInt()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        std::optional<bool> checked;
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isCheckable())
            checked = button->isChecked();
        else if (const QVariant value = widget()->property(kChecked); value.isValid())
            checked = value.toBool();
        std::optional<bool> selected;
        if (const QVariant value = widget()->property(kSelected); value.isValid())
            selected = value.toBool();
        else if (isChoiceItem(role()) && checked)
            selected = checked;
        if (isChoiceItem(role()) && selected) {
            // Read as checked too: a screen reader on Linux hears a change of choice by that state.
            s.selectable = true;
            s.selected = *selected;
            checked = selected;
        } else if (selected) {
            s.selectable = true;
            s.selected = *selected;
        }
        if (checked) {
            s.checkable = true;
            s.checked = *checked;
        }
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        QString name;
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            name = button->text();
            name.remove(QLatin1Char('&'));
            const QString caption = widget()->property(kCaption).toString();
            if (!caption.isEmpty())
                name = name.isEmpty() ? caption : caption + QStringLiteral(", ") + name;
        } else if (auto* label = qobject_cast<QLabel*>(widget())) {
            name = label->text();
        }
        // A control shown by its icon alone is known by its tool tip.
        return name.isEmpty() ? widget()->toolTip() : name;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled() && isPressable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (name != pressAction() || !widget()->isEnabled() || !isPressable())
            return QAccessibleWidget::doAction(name);
        AccessibleRoles::pressAsEnter(widget());
    }

  private:
    // A control (not a notice, a heading or a bar that only shows): one the mouse and the keys press.
    bool isPressable() const {
        switch (role()) {
        case QAccessible::AlertMessage:
        case QAccessible::StaticText:
        case QAccessible::Heading:
        case QAccessible::ProgressBar:
        case QAccessible::Grouping:
            return false;
        default:
            break;
        }
        return qobject_cast<QAbstractButton*>(widget()) || qobject_cast<AccessibleControl*>(widget()) ||
               isChoiceItem(role()) || widget()->focusPolicy() != Qt::NoFocus;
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

// Qt keeps the reading it made of a widget for the widget's life, and may have made one before the
// widget was given its role (a Qt class is read as soon as it is made): that one makes way for ours.
void forgetOtherReading(QWidget* widget) {
    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(widget);
    if (reading && !dynamic_cast<ControlAccessible*>(reading) && !dynamic_cast<ChoiceAccessible*>(reading))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(reading));
}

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
    AccessibleRoles::setChecked(this, checked);
}

void AccessibleControl::setAccessibleSelected(bool selected) {
    AccessibleRoles::setSelected(this, selected);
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
    forgetOtherReading(widget);
}

void setButtonCaption(QAbstractButton* button, const QString& caption) {
    if (button->property(kCaption).toString() == caption)
        return;
    button->setProperty(kCaption, caption);
    QAccessibleEvent event(button, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

Told& Told::instance() {
    static auto* told = new Told;
    return *told;
}

namespace {

void tellState(QWidget* widget, QAccessible::State changed) {
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
    emit Told::instance().stateChanged(widget, changed);
}

} // namespace

void notifyChecked(QWidget* widget) {
    QAccessible::State changed;
    changed.checked = true;
    tellState(widget, changed);
}

void setChecked(QWidget* widget, std::optional<bool> checked) {
    const QVariant value = checked ? QVariant(*checked) : QVariant();
    if (widget->property(kChecked) == value)
        return;
    widget->setProperty(kChecked, value);
    notifyChecked(widget);
}

void setSelected(QWidget* widget, bool selected) {
    const QVariant before = widget->property(kSelected);
    if (before.isValid() && before.toBool() == selected)
        return;
    widget->setProperty(kSelected, selected);
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = true;
    tellState(widget, changed);
}

void pressAsEnter(QWidget* widget) {
    if (!widget->isEnabled())
        return;
    if (auto* control = qobject_cast<AccessibleControl*>(widget))
        return control->trigger();
    // A button's Enter is its Space (the application's key handling makes it so) and so its click.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->click();
    // Any other control answers Enter itself: it is given the key.
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent enter(type, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
    }
}

void raiseAlert(QWidget* alert) {
    QAccessibleEvent event(alert, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    emit Told::instance().alertRaised(alert);
}

void setRovingGroup(QWidget* group) {
    group->setProperty(kRovingGroup, true);
}

bool isRovingGroup(const QWidget* group) {
    return group && group->property(kRovingGroup).toBool();
}

void setChoiceName(QComboBox* box, const QString& name) {
    setRole(box, QAccessible::ComboBox);
    if (box->accessibleName() != name) // a refresh that names it the same is not heard
        box->setAccessibleName(name);
    // Its name says the entry chosen: a new choice is a new name, which a screen reader that keeps what
    // it read hears only when told.
    if (!box->property(kChoiceNamed).toBool()) {
        box->setProperty(kChoiceNamed, true);
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] {
            // A box filled while it is being built is not heard: only a change of what is shown.
            if (!box->isVisible())
                return;
            QAccessibleEvent event(box, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
            emit Told::instance().readingChanged(box);
        });
    }
}

void setReading(QWidget* widget, const QString& name, const std::optional<QString>& description) {
    // Qt tells every setting of a name or description as a change, even of the same words.
    const bool named = widget->accessibleName() != name;
    const bool described = description && widget->accessibleDescription() != *description;
    if (named)
        widget->setAccessibleName(name);
    if (described)
        widget->setAccessibleDescription(*description);
    if (named || described)
        emit Told::instance().readingChanged(widget);
}

namespace {

// Qt's own name of the action behind a field's clear button.
constexpr const char* kClearAction = "_q_qlineeditclearaction";
constexpr const char* kClearName = "quarnClearName";

void nameActions(QLineEdit* field) {
    // The buttons are named, not their actions: an action's text would be drawn beside its icon.
    for (QToolButton* button : field->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        QAction* action = button->defaultAction();
        const bool clear = action && action->objectName() == QLatin1String(kClearAction);
        QAccessibleInterface* face = clear ? nullptr : QAccessible::queryAccessibleInterface(field);
        // The field's name, its own or its label's.
        const QString name = clear ? field->property(kClearName).toString() : face ? face->text(QAccessible::Name) : QString();
        if (!name.isEmpty() && button->accessibleName() != name)
            button->setAccessibleName(name);
    }
}

// Names the actions a field gains later (its clear button).
class FieldActionNamer : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The field makes the action's button once the event has reached it.
        if (event->type() == QEvent::ActionAdded) {
            auto* field = static_cast<QLineEdit*>(watched);
            QMetaObject::invokeMethod(field, [field] { nameActions(field); }, Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

void nameFieldButtons(QLineEdit* field, const QString& clearName) {
    const bool followed = field->property(kClearName).isValid();
    field->setProperty(kClearName, clearName);
    nameActions(field);
    if (!followed)
        field->installEventFilter(new FieldActionNamer(field));
}

} // namespace AccessibleRoles
