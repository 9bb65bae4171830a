#pragma once

#include "ui/theme_applier.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

// Draws the whole application with a theme, as the application does, and puts the previous
// palette, font and style sheet back afterwards. Screens take their colours from the
// application palette: a style sheet set on one widget does not pass a palette on.
class ApplicationThemeGuard {
  public:
    explicit ApplicationThemeGuard(const AppTheme& theme)
        : m_palette(QApplication::palette()), m_font(QApplication::font()), m_styleSheet(qApp->styleSheet()) {
        ThemeApplier::applyToApplication(theme);
    }
    ~ApplicationThemeGuard() {
        qApp->setStyleSheet(m_styleSheet);
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }
    ApplicationThemeGuard(const ApplicationThemeGuard&) = delete;
    ApplicationThemeGuard& operator=(const ApplicationThemeGuard&) = delete;

  private:
    QPalette m_palette;
    QFont m_font;
    QString m_styleSheet;
};
