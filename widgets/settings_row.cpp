/*
 * Lays out a settings line of texts with optional widgets on either side, and turns the whole line
 * into a button on request. The constructor builds the text column and gives the trailing control
 * a name to be read out; later calls add to the two layouts it made. The mouse and key handlers
 * both end in `clicked`, and stay silent until setClickable(true).
 */
#include "widgets/settings_row.h"

#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

SettingsRow::SettingsRow(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_subtitle(new QLabel(subtitle, this)),
      m_texts(new QVBoxLayout), m_layout(new QHBoxLayout(this)) {
    m_layout->setContentsMargins(16, 12, 16, 12);
    m_layout->setSpacing(14);
    m_title->setObjectName(QStringLiteral("settings-row-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    m_subtitle->setObjectName(QStringLiteral("settings-row-subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    m_subtitle->setStyleSheet(QStringLiteral("font-size: 12px;"));
    // Decided once: a subtitle filled in later through subtitleLabel() stays hidden until the
    // caller shows it.
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_texts->setSpacing(3);
    m_texts->addWidget(m_title);
    m_texts->addWidget(m_subtitle);
    m_layout->addLayout(m_texts, 1);
    if (trailing) {
        // A switch or a choice beside the title is told by that title.
        const auto* button = qobject_cast<QAbstractButton*>(trailing);
        // A name already set on the box wins over the title.
        if (auto* box = qobject_cast<QComboBox*>(trailing))
            // Its chosen entry is its value, not its name.
            AccessibleRoles::setChoiceName(box, box->accessibleName().isEmpty() ? title : box->accessibleName());
        else if (trailing->focusPolicy() != Qt::NoFocus && trailing->accessibleName().isEmpty() &&
                 (!button || button->text().isEmpty()))
            trailing->setAccessibleName(title);
        trailing->setParent(this);
        m_layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void SettingsRow::setLeading(QWidget* leading) {
    leading->setParent(this);
    // Index 0 puts it before the texts and, on a second call, before the earlier leading widget.
    m_layout->insertWidget(0, leading, 0, Qt::AlignVCenter);
}

QLabel* SettingsRow::addDetailLine(const QString& text) {
    auto* line = new QLabel(text, this);
    line->setObjectName(QStringLiteral("settings-row-detail"));
    line->setTextFormat(Qt::PlainText);
    line->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    line->setStyleSheet(QStringLiteral("font-size: 11px;"));
    m_texts->addWidget(line);
    return line;
}

void SettingsRow::setClickable(bool clickable) {
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The keyboard's stop; a click gives no focus, so no ring is left after one.
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    if (clickable) {
        AccessibleRoles::setRole(this, QAccessible::Button);
        // Copied from the labels as they stand, so the texts have to be set first; a later change
        // of text needs another call.
        setAccessibleName(m_title->text());
        setAccessibleDescription(m_subtitle->text());
    }
}

void SettingsRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Auto-repeat is left out so that a key held down clicks once. Returning without the base call
    // keeps the key accepted, so it does not travel on to the parent.
    if (m_clickable && !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsRow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel pen reaches 1 pixel to each side of its path; the inset of 2 keeps the ring
    // inside the row.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event) {
    // The release has to land inside the row, so dragging off it before letting go cancels the
    // click.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
