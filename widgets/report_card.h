#pragma once

#include "services/theme/app_theme.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// A framed block of the reports screen with an optional heading above its content. The look of a
// titled card follows the theme: corner radius 8 under the Windows look and 10 otherwise, the theme's
// card colour as fill except under the macOS look (a faint white); a tinted panel takes a faint wash
// of a colour instead.
class ReportCard : public QWidget {
    Q_OBJECT
  public:
    // `title` empty: no heading.
    explicit ReportCard(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QLabel* titleLabel() const { return m_title; }
    // The content goes under the heading; the card takes it over.
    void setContent(QWidget* content);
    QVBoxLayout* body() const { return m_layout; }

    // A titled card in the theme's look.
    void setCardTheme(const AppTheme& theme);
    // A faintly tinted, bordered panel in `tint`.
    void setTintedTheme(const AppTheme& theme, const QColor& tint);

    QColor fill() const { return m_fill; }
    QColor border() const { return m_border; }
    double radius() const { return m_radius; }

    static double cornerRadius(DesktopThemePlatform look) {
        return look == DesktopThemePlatform::windows ? 8 : 10;
    }
    static QColor cardFill(const AppTheme& theme);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void styleTitle(const QColor& color);

    QLabel* m_title;
    QVBoxLayout* m_layout;
    QColor m_fill{Qt::white};
    QColor m_border{Qt::lightGray};
    double m_radius = 8;
};
