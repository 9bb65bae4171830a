#pragma once

#include <QWidget>

class QLabel;

// A plain page with the section's title (and an optional line below it), shown for a section until
// its own screen exists.
class SectionPlaceholderPage : public QWidget {
    Q_OBJECT
  public:
    explicit SectionPlaceholderPage(const QString& title, const QString& subtitle = QString(),
                                    QWidget* parent = nullptr);
    QString title() const;

  private:
    QLabel* m_title;
};
