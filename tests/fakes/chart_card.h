#pragma once

#include "fakes/widget_screenshot.h"
#include "services/theme/theme_service.h"
#include "widgets/chart_style.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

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

// The colour the card shows at `at`, a point in the chart's own coordinates.
inline QColor chartPixel(QWidget* card, QWidget* chart, QPointF at) {
    return card->grab().toImage().pixelColor(chart->mapTo(card, at.toPoint()));
}

// The pointer moved over the chart to `at`.
inline void hoverChart(QWidget* chart, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
}

// Saves the card among the reports' chart screenshots.
inline void saveChartScreenshot(QWidget* card, const QString& name) {
    const QString path = QDir(screenshotFolder(QStringLiteral("reports-charts"))).filePath(name);
    EXPECT_TRUE(saveWidgetScreenshot(card, path)) << path.toStdString();
}
