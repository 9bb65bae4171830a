/*
 * Fills a page with a large title and, when one is given, a secondary line below it, both held at
 * the top by a stretch.
 */
#include "views/section_placeholder_page.h"

#include "ui/theme_applier.h"

#include <QLabel>
#include <QVBoxLayout>

SectionPlaceholderPage::SectionPlaceholderPage(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)) {
    setObjectName(QStringLiteral("section-placeholder-page"));
    setProperty(ThemeRole::property, QByteArray(ThemeRole::page));
    // A subclass of QWidget does not paint a style sheet background by itself; without this
    // attribute the page role would give it none.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 32);
    layout->setSpacing(6);
    m_title->setObjectName(QStringLiteral("section-title"));
    // The format before the text: a label set again tells its name again.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_title->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 700;"));
    layout->addWidget(m_title);
    // An empty subtitle gets no label at all, so no blank line or extra spacing is left under the
    // title.
    if (!subtitle.isEmpty()) {
        auto* line = new QLabel(subtitle, this);
        line->setObjectName(QStringLiteral("section-subtitle"));
        line->setTextFormat(Qt::PlainText);
        line->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
        layout->addWidget(line);
    }
    layout->addStretch(1);
}

QString SectionPlaceholderPage::title() const {
    return m_title->text();
}
