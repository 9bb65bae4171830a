#pragma once

#include <QFont>
#include <QString>

#include <map>
#include <memory>
#include <utility>

class QLabel;

// The width a label takes for a text (plain or rich) in a font, measured once for each text and font: a
// screen that fits a block to the widest of several texts on every rebuild measures only the texts it has
// not met yet, all with one measuring label.
class TextWidths {
  public:
    TextWidths();
    ~TextWidths();

    int width(const QString& text, const QFont& font);

  private:
    // More than a screen meets in a long session of paging through days; beyond it the widths start over.
    static constexpr std::size_t kKept = 512;

    std::unique_ptr<QLabel> m_measure;
    std::map<std::pair<QString, QString>, int> m_widths; // by the font's key, then the text
};
