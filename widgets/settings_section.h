#pragma once

#include "services/theme/desktop_theme_platform.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPointF>

#include <optional>

// How a settings card is drawn for one look and brightness. Kept apart from the widget so the table
// of looks can be checked without painting.
struct SettingsCardLook {
    struct Shadow {
        QColor color;
        QPointF offset;
        double blur = 0;
    };
    double cornerRadius = 8;
    double borderWidth = 1;
    QColor borderColor;
    QColor background;
    std::optional<Shadow> shadow;

    // `system` is drawn like `linux`: the screens resolve it to their own look before they ask.
    static SettingsCardLook of(DesktopThemePlatform platform, bool isDark);
};

// The rounded card that holds a block of rows on the preferences and settings screens; its corners,
// border and shadow follow the chosen look, and its fill the brightness (`setDark`, for a change between
// light and dark without making the card anew). Rows go into `contentLayout()`.
class SettingsCard : public QFrame {
    Q_OBJECT
  public:
    SettingsCard(bool isDark, DesktopThemePlatform platform, QWidget* parent = nullptr);

    const SettingsCardLook& look() const { return m_look; }
    void setLook(bool isDark, DesktopThemePlatform platform);
    // The same look in the other brightness: fill, border and shadow.
    void setDark(bool isDark);
    // Adds a row, with a thin divider before it unless it is the first.
    void addRow(QWidget* row);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SettingsCardLook m_look;
    DesktopThemePlatform m_platform;
    bool m_isDark;
    int m_rows = 0;
};

// The small upper-case caption above a settings card, in the muted colour of the brightness: the
// application's look (ThemeLook) once the widget is marked with it, `isDark`'s until then.
class SettingsSectionHeader : public QLabel {
    Q_OBJECT
  public:
    SettingsSectionHeader(const QString& title, bool isDark, QWidget* parent = nullptr);
};

// A one-pixel line between rows of a card, in the muted colour of the brightness (as the caption's).
QFrame* settingsDivider(bool isDark, QWidget* parent = nullptr);
