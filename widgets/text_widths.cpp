/*
 * Keeps label widths by font key and text, and asks a never shown QLabel only for those it lacks.
 */
#include "widgets/text_widths.h"

#include <QLabel>

TextWidths::TextWidths() = default;

TextWidths::~TextWidths() = default;

int TextWidths::width(const QString& text, const QFont& font) {
    auto key = std::make_pair(font.key(), text);
    if (const auto found = m_widths.find(key); found != m_widths.end())
        return found->second;
    if (!m_measure)
        m_measure = std::make_unique<QLabel>();
    m_measure->setFont(font);
    m_measure->setText(text);
    const int measured = m_measure->sizeHint().width();
    // Emptying the whole map bounds its size; widths still needed are simply measured again.
    if (m_widths.size() >= kKept)
        m_widths.clear();
    m_widths.emplace(std::move(key), measured);
    return measured;
}
