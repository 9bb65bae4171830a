#pragma once

#include "services/theme/desktop_theme_platform.h"

#include <QColor>
#include <QWidget>

// How a dashboard card is framed in each look.
struct CardLook {
    QColor fill;
    double radius = 8;
    double borderWidth = 0.5;
    QColor border;
    bool shadow = false; // black at 2 %, 1 px down, blurred over 4 px
    bool clipsContent = false; // the content is cut to the rounded frame
};

// macOS: white at 2 % (dark) or white, radius 10, a 0.8 border at 6 %, its content clipped; Windows (and the system look):
// the card colour, radius 8, a 0.5 border at 6 % and, on light, a faint shadow; Linux: the card colour,
// radius 8, a 1.0 border at 7 %.
CardLook adaptiveCardLook(DesktopThemePlatform platform, bool isDark, const QColor& cardColor);

// A card frame of the dashboard panel around its content; it paints only its frame.
class DashboardCard : public QWidget {
    Q_OBJECT
  public:
    explicit DashboardCard(QWidget* parent = nullptr);

    void setLook(const CardLook& look);
    const CardLook& look() const { return m_look; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyClip();

    CardLook m_look;
};
