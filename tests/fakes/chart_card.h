#pragma once

#include "services/theme/theme_service.h"
#include "widgets/chart_style.h"

#include <QColor>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// The light or dark theme's chart colours.
inline ChartStyle chartStyle(bool dark) {
    return ChartStyle::fromTheme(
        ThemeService::buildTheme(DesktopThemePlatform::windows, dark ? Brightness::dark : Brightness::light));
}

// A card-coloured frame around a chart (which it takes over), so that a screenshot shows the chart as a
// reports card holds it.
inline std::unique_ptr<QWidget> chartCard(QWidget* chart, const ChartStyle& style, QSize size) {
    auto card = std::make_unique<QWidget>();
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, style.cardBackground);
    card->setPalette(palette);
    card->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(card.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(chart);
    card->resize(size);
    layout->activate();
    return card;
}

// Whether two colours are alike within `tolerance` per channel.
inline bool closeColours(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
