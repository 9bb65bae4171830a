/*
 * Draws a rounded, bordered panel and stacks an optional heading and content in it. The two theme
 * setters only store fill, border and radius, recolour the heading and ask for a repaint;
 * paintEvent() then draws from what was stored last, so the later setter wins. The heading also
 * serves as accessible name for content that has none, and setTitle() keeps the two in step.
 */
#include "widgets/report_card.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ReportCard::ReportCard(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(20, 18, 20, 20);
    m_layout->setSpacing(14);
    m_layout->addWidget(m_title);
    // A layout gives a hidden widget no room, so without a heading the content starts at the top
    // margin.
    m_title->setVisible(!title.isEmpty());
    m_title->setWordWrap(true);
    styleTitle(palette().color(QPalette::WindowText));
}

// Only direct children whose name equals the old heading are renamed; content with a name of its
// own keeps it.
void ReportCard::setTitle(const QString& title) {
    // Content named by the heading follows it.
    for (QWidget* content : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (content != m_title && !m_title->text().isEmpty() && content->accessibleName() == m_title->text())
            content->setAccessibleName(title);
    // Must come after the loop, which recognises the content by the old text.
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void ReportCard::setContent(QWidget* content) {
    content->setParent(this);
    // A chart or list without a name of its own is called by the card's heading.
    if (content->accessibleName().isEmpty())
        content->setAccessibleName(m_title->text());
    m_layout->addWidget(content);
}

QColor ReportCard::cardFill(const AppTheme& theme) {
    if (theme.look == DesktopThemePlatform::macos)
        return QColor(255, 255, 255, theme.brightness() == Brightness::dark ? 13 : 153);
    return theme.cardColor;
}

void ReportCard::setCardTheme(const AppTheme& theme) {
    m_fill = cardFill(theme);
    m_border = theme.dividerColor;
    m_radius = cornerRadius(theme.look);
    styleTitle(theme.textColor);
    update();
}

void ReportCard::setTintedTheme(const AppTheme& theme, const QColor& tint) {
    const bool dark = theme.brightness() == Brightness::dark;
    m_fill = tint;
    // Replaces whatever alpha the tint came with.
    m_fill.setAlphaF(dark ? 0.08 : 0.04);
    m_border = tint;
    m_border.setAlphaF(dark ? 0.25 : 0.18);
    // Rounder than a titled card: 12 under the Windows look, 14 otherwise.
    m_radius = cornerRadius(theme.look) + 4;
    styleTitle(theme.textColor);
    update();
}

void ReportCard::styleTitle(const QColor& color) {
    // The application's style sheet sets every label's size: ours goes into a sheet too.
    m_title->setStyleSheet(
        QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(color.name(QColor::HexArgb)));
}

void ReportCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border, 1));
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}
