/*
 * Shows a narrow vertical bar of section icons, a tracking switch and a profile avatar, and turns
 * clicks into signals or a popup menu. The buttons are private classes that read the rail's own
 * theme by reference, so a theme change is one assignment and a repaint. The owner feeds in
 * entries, selection, tracking state and profile; a click on an entry or the switch is just
 * reported, and the look changes when the owner calls back. The constructor makes the switch and
 * avatar once, while setItems replaces the entries around them.
 */
#include "widgets/sidebar_activity_rail.h"

#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"
#include "widgets/tinted_icon.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// In logical pixels: a 20-pixel icon in a 36-pixel box leaves 8 on each side, and the 30-pixel
// avatar leaves 3.
constexpr int kBoxSize = 36;
constexpr int kIconSize = 20;
constexpr int kAvatarSize = 30;

// Icons that are not the selected entry's are drawn in a quieter tone of the text colour.
QColor subdued(const AppTheme& theme) {
    return withAlpha(theme.textColor, theme.brightness() == Brightness::dark ? 0.6 : 0.55);
}

// A square tappable box centred in a row of the rail, its look painted by the subclass. Tab reaches it
// (a click does not take the focus, so the ring shows only where the keyboard is), Enter or Space
// presses it (as every button's).
class RailButton : public QAbstractButton {
  public:
    RailButton(const AppTheme& theme, QWidget* parent) : QAbstractButton(parent), m_theme(theme) {
        setCursor(Qt::PointingHandCursor);
        // Asks for a repaint when the mouse enters or leaves, which the hover look in the paint
        // methods depends on.
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
        // The whole row takes clicks, not just the box painted in its middle.
        setFixedSize(SidebarActivityRail::kWidth, SidebarActivityRail::kEntryHeight);
    }

  protected:
    // The ring around the box while the keyboard's focus is here.
    void paintFocusRing(QPainter& painter) const {
        if (!hasFocus())
            return;
        painter.setPen(QPen(m_theme.colors.primary, 2));
        painter.setBrush(Qt::NoBrush);
        // The ring lies 3 pixels outside the box on each side, which makes it 42 wide around a box
        // of 36.
        painter.drawRoundedRect(box().adjusted(-3, -3, 3, 3), 10, 10);
    }
    QRectF box() const {
        return QRectF((width() - kBoxSize) / 2.0, (height() - kBoxSize) / 2.0, kBoxSize, kBoxSize);
    }
    void paintBox(QPainter& painter, const QColor& fill) const {
        QColor background = fill;
        // A fill that is invalid or fully transparent means none is wanted, and the hover tint may
        // take its place; a selected entry keeps its own fill under the mouse.
        if (!background.isValid() || background.alpha() == 0)
            background = underMouse() ? withAlpha(m_theme.textColor, 0.06) : Qt::transparent;
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(box(), 8, 8);
    }
    void paintIcon(QPainter& painter, const QString& name, const QColor& color) const {
        const QPixmap icon = tintedIcon(name, kIconSize, color, devicePixelRatioF());
        const QPointF at = box().center() - QPointF(kIconSize / 2.0, kIconSize / 2.0);
        painter.drawPixmap(at, icon);
    }

    // A reference to the rail's theme, not a copy: setTheme assigns to that object and the next
    // paint sees the new colours. The object passed in has to live as long as the button can
    // paint.
    const AppTheme& m_theme;
};

class RailEntry final : public RailButton {
  public:
    RailEntry(const SidebarRailItem& item, const AppTheme& theme, QWidget* parent)
        : RailButton(theme, parent), m_index(item.index), m_icon(item.icon) {
        setObjectName(QStringLiteral("sidebar-item-%1").arg(item.index));
        setToolTip(item.label);
        setAccessibleName(item.label);
        // A section of the rail: the current one reads as selected, and a change of section is told.
        AccessibleRoles::setRole(this, QAccessible::PageTab);
        AccessibleRoles::setSelected(this, false);
    }
    int index() const { return m_index; }
    bool isSelected() const { return m_selected; }
    // Keeps the painted state and the one told to assistive technology in step.
    void setSelected(bool selected) {
        m_selected = selected;
        AccessibleRoles::setSelected(this, selected);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = m_theme.colors.primary;
        paintBox(painter, m_selected ? withAlpha(primary, 0.14) : QColor(Qt::transparent));
        paintIcon(painter, m_icon, m_selected ? primary : subdued(m_theme));
        paintFocusRing(painter);
    }

  private:
    int m_index;
    QString m_icon;
    bool m_selected = false;
};

class TrackingIndicator final : public RailButton {
  public:
    using RailButton::RailButton;
    void setTracking(bool tracking) {
        m_tracking = tracking;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintBox(painter, withAlpha(m_theme.textColor, 0.05));
        paintIcon(painter, QStringLiteral("broadcast"),
                  m_tracking ? m_theme.colors.primary : subdued(m_theme));
        // The state dot at the box's top right corner, ringed in the rail's colour so it stands apart.
        const QRectF b = box();
        // Radius 4.5 plus half the 2-pixel ring makes 5.5, so a centre 5 in from both edges lets
        // the dot overhang the box by half a pixel. It is drawn after the icon so that it lies on
        // top.
        const QPointF centre(b.right() - 5, b.top() + 5);
        painter.setPen(QPen(m_theme.scaffoldBackground, 2));
        painter.setBrush(m_tracking ? QColor(0x2E, 0xB8, 0x5C) : QColor(0xE5, 0x39, 0x35));
        painter.drawEllipse(centre, 4.5, 4.5);
        paintFocusRing(painter);
    }

  private:
    bool m_tracking = false;
};

class ProfileAvatar final : public RailButton {
  public:
    ProfileAvatar(const AppTheme& theme, QWidget* parent) : RailButton(theme, parent) {
        setObjectName(SidebarActivityRail::kAvatarName);
    }
    void setInitials(const QString& initials) {
        m_initials = initials;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The avatar paints its own circle instead of calling paintBox, with an outline for hover;
        // the focus ring still follows the 36-pixel box.
        const QRectF circle((width() - kAvatarSize) / 2.0, (height() - kAvatarSize) / 2.0, kAvatarSize,
                            kAvatarSize);
        painter.setPen(underMouse() ? QPen(withAlpha(m_theme.colors.primary, 0.5), 2) : Qt::NoPen);
        painter.setBrush(m_theme.colors.primaryContainer);
        painter.drawEllipse(circle);
        QFont font = this->font();
        font.setPixelSize(11);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(m_theme.colors.onPrimaryContainer);
        painter.drawText(circle, Qt::AlignCenter, m_initials);
        paintFocusRing(painter);
    }

  private:
    QString m_initials;
};

} // namespace

// The theme is built in the initialiser list because the buttons made below bind to it; it is the
// Windows light one until setTheme is called.
SidebarActivityRail::SidebarActivityRail(QWidget* parent)
    : QWidget(parent), m_theme(ThemeService::buildLightTheme(DesktopThemePlatform::windows)),
      m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("sidebar-activity-rail"));
    setFixedWidth(kWidth);
    m_layout->setContentsMargins(0, 0, 0, 8);
    m_layout->setSpacing(0);
    // Owned by the layout once added; the pointer is kept so that setTopInset can resize it.
    m_topSpace = new QSpacerItem(kWidth, m_topInset, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->addItem(m_topSpace);
    m_entries = new QVBoxLayout;
    m_entries->setSpacing(0);
    m_layout->addLayout(m_entries);
    // Takes up the spare height, which pushes the switch, the avatar and the footer entries to the
    // bottom.
    m_layout->addStretch(1);

    auto* indicator = new TrackingIndicator(m_theme, this);
    connect(indicator, &QAbstractButton::clicked, this, &SidebarActivityRail::toggleTrackingRequested);
    m_layout->addWidget(indicator);
    // Held through a base pointer; setTracking casts it back and counts on this exact type.
    m_indicator = indicator;

    auto* avatar = new ProfileAvatar(m_theme, this);
    connect(avatar, &QAbstractButton::clicked, this, &SidebarActivityRail::openProfileMenu);
    m_layout->addWidget(avatar);
    m_avatar = avatar;

    m_footer = new QVBoxLayout;
    m_footer->setSpacing(0);
    m_layout->addLayout(m_footer);
    setProfile(m_initials, m_userLabel, m_accountLabel, m_signOutLabel);
}

void SidebarActivityRail::setItems(std::vector<SidebarRailItem> items,
                                   std::vector<SidebarRailItem> footerItems) {
    // The same entries are kept (a change of look asks again): made anew, they would take the keyboard's
    // place on the rail and tell a screen reader of a whole new rail.
    if (!m_entryButtons.empty() && items == m_items && footerItems == m_footerItems)
        return;
    // Deleted at once and not later, so the layouts are free of the old entries before new ones go
    // in; Qt takes a deleted widget out of its layout.
    for (QAbstractButton* entry : m_entryButtons)
        delete entry;
    m_entryButtons.clear();
    auto fill = [this](QVBoxLayout* layout, const std::vector<SidebarRailItem>& group) {
        for (const SidebarRailItem& item : group) {
            auto* entry = new RailEntry(item, m_theme, this);
            // Takes up the current selection, so setSelectedIndex may come before or after
            // setItems.
            entry->setSelected(item.index == m_selectedIndex);
            // Copied because the lambda outlives the loop's reference `item`.
            const int index = item.index;
            connect(entry, &QAbstractButton::clicked, this, [this, index] { emit selected(index); });
            layout->addWidget(entry);
            m_entryButtons.push_back(entry);
        }
    };
    fill(m_entries, items);
    fill(m_footer, footerItems);
    // Moved after the filling, which still reads them, and before the tab order, which counts
    // m_items to find where the footer entries begin in m_entryButtons.
    m_items = std::move(items);
    m_footerItems = std::move(footerItems);
    // Tab follows the rail from top to bottom: the sections, the tracking switch and the avatar, then
    // the lower sections (the entries are made after the switch and the avatar).
    std::vector<QWidget*> order(m_entryButtons.begin(), m_entryButtons.begin() + m_items.size());
    order.push_back(m_indicator);
    order.push_back(m_avatar);
    order.insert(order.end(), m_entryButtons.begin() + m_items.size(), m_entryButtons.end());
    // Links neighbours pair by pair. Two upper entries and one footer entry make five stops and
    // four links: entry, entry, switch, avatar, footer entry.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// `index` is the number carried by an item, not its position in the rail. One that matches no
// entry clears the highlight, and is still remembered for entries made later. Emits nothing.
void SidebarActivityRail::setSelectedIndex(int index) {
    m_selectedIndex = index;
    for (QAbstractButton* button : m_entryButtons) {
        auto* entry = static_cast<RailEntry*>(button);
        entry->setSelected(entry->index() == index);
    }
}

bool SidebarActivityRail::isEntrySelected(int index) const {
    for (QAbstractButton* button : m_entryButtons)
        if (static_cast<RailEntry*>(button)->index() == index)
            return static_cast<RailEntry*>(button)->isSelected();
    return false;
}

// Null while no entry carries the selected index.
QAbstractButton* SidebarActivityRail::selectedEntry() const {
    for (QAbstractButton* button : m_entryButtons)
        if (static_cast<RailEntry*>(button)->index() == m_selectedIndex)
            return button;
    return nullptr;
}

void SidebarActivityRail::setTracking(bool isTracking, const QString& tooltip) {
    // The tooltip doubles as the text read out, since the switch itself shows just an icon and a
    // dot.
    auto* indicator = static_cast<TrackingIndicator*>(m_indicator);
    indicator->setTracking(isTracking);
    indicator->setToolTip(tooltip);
    AccessibleRoles::setReading(indicator, tooltip); // told only when it says something new
}

void SidebarActivityRail::setTrackingIndicatorKey(const QString& key) {
    m_indicator->setObjectName(key);
}

void SidebarActivityRail::setProfile(const QString& initials, const QString& userLabel,
                                     const QString& accountLabel, const QString& signOutLabel) {
    // The labels are kept for openProfileMenu, which reads them when it builds the menu; one
    // already open keeps its old texts.
    m_initials = initials;
    m_userLabel = userLabel;
    m_accountLabel = accountLabel;
    m_signOutLabel = signOutLabel;
    auto* avatar = static_cast<ProfileAvatar*>(m_avatar);
    avatar->setInitials(initials);
    avatar->setToolTip(userLabel);
    AccessibleRoles::setReading(avatar, userLabel);
}

void SidebarActivityRail::setTopInset(int inset) {
    m_topInset = inset;
    m_topSpace->changeSize(kWidth, inset, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A spacer's new size has no effect until its layout is told to work itself out again.
    m_layout->invalidate();
}

void SidebarActivityRail::setTheme(const AppTheme& theme) {
    // The buttons refer to this object, so the assignment reaches them and they just need a
    // repaint. An open menu keeps the palette it was built with.
    m_theme = theme;
    for (QWidget* child : findChildren<QAbstractButton*>())
        child->update();
    update();
}

void SidebarActivityRail::openProfileMenu() {
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(kMenuName);
    // Closing frees the menu together with its header and actions; the next opening builds a new
    // one from the labels and theme of that moment.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setPalette(ThemeApplier::palette(m_theme)); // a popup window takes no palette from the rail

    // The account, shown but not chosen: the user above the plan.
    auto* header = new QWidget(menu);
    // The entry is disabled so it cannot be chosen; its texts still read at full strength.
    header->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }"
                                         "QLabel#sidebar-profile-account { color: %2; font-size: 12px; }")
                              .arg(m_theme.textColor.name(QColor::HexArgb),
                                   m_theme.colors.onSurfaceVariant.name(QColor::HexArgb)));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 24, 8);
    headerLayout->setSpacing(2);
    auto* user = new QLabel(m_userLabel, header);
    user->setObjectName(QStringLiteral("sidebar-profile-user"));
    QFont bold = user->font();
    bold.setWeight(QFont::DemiBold);
    user->setFont(bold);
    auto* account = new QLabel(m_accountLabel, header);
    account->setObjectName(QStringLiteral("sidebar-profile-account"));
    headerLayout->addWidget(user);
    headerLayout->addWidget(account);
    auto* headerAction = new QWidgetAction(menu);
    headerAction->setDefaultWidget(header);
    headerAction->setEnabled(false);
    menu->addAction(headerAction);
    menu->addSeparator();

    QIcon logout(tintedIcon(QStringLiteral("logout"), 18, m_theme.textColor, devicePixelRatioF()));
    QAction* signOut = menu->addAction(logout, m_signOutLabel);
    signOut->setObjectName(kSignOutValue);
    signOut->setData(kSignOutValue);
    // The choice is told by the action's data, so an action added without this value triggers
    // nothing here.
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        if (action->data().toString() == kSignOutValue)
            emit signOutRequested();
    });

    // popup() below returns at once, so the choice arrives later through the connection above.
    m_menu = menu;
    // Beside the avatar, one rail's width to the right.
    menu->popup(m_avatar->mapToGlobal(QPoint(kWidth, 0)));
}

void SidebarActivityRail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background goes first because it covers the full width; the divider then takes the
    // rightmost pixel column.
    painter.fillRect(rect(), m_theme.scaffoldBackground);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), m_theme.dividerColor);
}
