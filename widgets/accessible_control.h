#pragma once

#include <QAccessible>
#include <QPushButton>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPainter;

// A control the application paints itself (a task block, a day of a small month): it takes focus,
// does its click on Enter and Space, and tells assistive technology its role, its name (the widget's
// accessible name) and its state (checked, selected). Subclasses without their own meta-object stay
// known by this class's name, which is how the role is found.
class AccessibleControl : public QWidget {
    Q_OBJECT
  public:
    explicit AccessibleControl(QAccessible::Role role, QWidget* parent = nullptr);

    // None: the control cannot be checked.
    void setAccessibleChecked(std::optional<bool> checked);
    void setAccessibleSelected(bool selected);

    // What Enter, Space and the assistive press do: the control's click.
    void trigger() { activate(); }

  protected:
    virtual void activate() {}
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The keyboard focus ring just inside `box`, while the control has focus.
    void paintFocusRing(QPainter& p, const QRectF& box, const QColor& colour, double radius) const;
};

// A push button read as another kind of control (a segment of a choice is a radio button).
class RoleButton : public QPushButton {
    Q_OBJECT
  public:
    RoleButton(const QString& text, QAccessible::Role role, QWidget* parent = nullptr);
};

// Puts `controls` in the Tab order one after another right after `anchor`, whatever order they were
// made in (a control made after its window would otherwise come last in it). Only the anchor's place
// counts: it need not take the focus itself (a scroll area, a container).
void placeInTabOrderAfter(QWidget* anchor, const QList<QWidget*>& controls);

namespace AccessibleRoles {

// What is told to assistive technology besides Qt's own events, as it is told: a screen reader hears
// it through the platform's bridge, and whoever connects here (a test on a platform without one)
// sees the same.
class Told : public QObject {
    Q_OBJECT
  public:
    static Told& instance();
  signals:
    void alertRaised(QWidget* alert);
    void stateChanged(QWidget* widget, QAccessible::State changed);
    // What `widget` is read as (its name or description) changed and was told.
    void readingChanged(QWidget* widget);
    // A change of child `child` of `widget` (a painted item): its name, or its coming or going.
    void itemTold(QWidget* widget, int child, QAccessible::Event type);
};

// The one way a control of ours tells assistive technology what it is: `widget` is read as `role`, by
// its name (its accessible name, else its text, else its tool tip), its checked and selected state (a
// checkable button's own, else what setChecked and setSelected say; a tab, radio button or list item
// reads as selected when chosen) and a press action that does what Enter does on it.
void setRole(QWidget* widget, QAccessible::Role role);
// The state told of a control that is not a checkable button; none: it cannot be checked.
void setChecked(QWidget* widget, std::optional<bool> checked);
// The chosen one of its group (a card, a section of the rail); the change is told.
void setSelected(QWidget* widget, bool selected);
// What Enter does on `widget`: the assistive press action, and nothing else.
void pressAsEnter(QWidget* widget);
// Tells assistive technology that `alert` (a notice, an error line, read by its name) was raised.
void raiseAlert(QWidget* alert);
// A caption read before the button's own text ("Start Time, 8:30 AM").
void setButtonCaption(QAbstractButton* button, const QString& caption);
// Tells assistive technology that the checked state of `widget` changed.
void notifyChecked(QWidget* widget);
// Marks `group` as one Tab stop for the items inside it (a radio group, the days of a month): Tab
// reaches one of them, the arrows move from it to the others.
void setRovingGroup(QWidget* group);
bool isRovingGroup(const QWidget* group);
// A drop-down choice read by `name` (what is chosen) and its chosen entry ("Status, Scheduled"), the
// entry being its value too. Without it the choice is known by its chosen entry alone, and by nothing
// while none is chosen.
void setChoiceName(QComboBox* box, const QString& name);
// What `widget` is read as, its name and (when given) its description: only what changed is set, so a
// screen reader hears a change once and nothing when a refresh brings the same words.
void setReading(QWidget* widget, const QString& name, const std::optional<QString>& description = std::nullopt);
// Names the icon buttons inside `field`: its clear button by `clearName`, the icons before its text by
// the field's own name (what they picture). The clear button, made later, is named when it comes.
void nameFieldButtons(QLineEdit* field, const QString& clearName);

} // namespace AccessibleRoles
