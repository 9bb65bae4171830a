#pragma once

#include "services/theme/app_theme.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QSpacerItem;
class QVBoxLayout;

// One entry of the rail: the section index it selects, its icon (a widgets/icons name) and its label,
// which is also its tooltip.
struct SidebarRailItem {
    int index;
    QString icon;
    QString label;

    bool operator==(const SidebarRailItem&) const = default;
};

// The narrow activity rail on the left of the signed-in window: the section entries, then, at the
// bottom, the tracking indicator, the profile avatar with its menu and the footer entries.
class SidebarActivityRail : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 52;
    static constexpr int kEntryHeight = 44;
    // The object names of the rail's own parts (the entries are "sidebar-item-" + index).
    static inline const QString kAvatarName = QStringLiteral("sidebar-profile-avatar");
    static inline const QString kMenuName = QStringLiteral("sidebar-profile-menu");
    static inline const QString kSignOutValue = QStringLiteral("sign_out");

    explicit SidebarActivityRail(QWidget* parent = nullptr);

    void setItems(std::vector<SidebarRailItem> items, std::vector<SidebarRailItem> footerItems);
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selectedIndex; }
    // Whether the entry of that section is drawn as the selected one.
    bool isEntrySelected(int index) const;
    // The entry of the selected section; null when it has none.
    QAbstractButton* selectedEntry() const;
    void setTracking(bool isTracking, const QString& tooltip);
    // The object name of the tracking indicator: the anchor of the guided tour's first step.
    void setTrackingIndicatorKey(const QString& key);
    void setProfile(const QString& initials, const QString& userLabel, const QString& accountLabel,
                    const QString& signOutLabel);
    void setTopInset(int inset);
    void setTheme(const AppTheme& theme);
    const AppTheme& theme() const { return m_theme; }

    // The open profile menu, if any.
    QMenu* profileMenu() const { return m_menu; }

  signals:
    void selected(int index);
    void toggleTrackingRequested();
    void signOutRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void openProfileMenu();

    int m_selectedIndex = 0;
    QString m_initials = QStringLiteral("U");
    QString m_userLabel;
    QString m_accountLabel;
    QString m_signOutLabel;
    int m_topInset = 24;
    AppTheme m_theme;
    QVBoxLayout* m_layout;
    QSpacerItem* m_topSpace;
    QVBoxLayout* m_entries;
    QVBoxLayout* m_footer;
    std::vector<QAbstractButton*> m_entryButtons;
    std::vector<SidebarRailItem> m_items;
    std::vector<SidebarRailItem> m_footerItems;
    QAbstractButton* m_indicator;
    QAbstractButton* m_avatar;
    QPointer<QMenu> m_menu;
};
