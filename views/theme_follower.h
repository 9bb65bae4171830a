#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Keeps a screen's painted parts in the application's look (light or dark), read from its palette. A
// change is taken up on a later turn, never while the application restyles its widgets: a screen that
// rebuilds parts then would delete widgets the restyle is still walking. A hidden screen (a kept section
// while another shows) takes it up when it shows again: a change of look costs only what is seen.
class ThemeFollower : public QObject {
  public:
    // `paintedDark` says whether the parts are painted dark now; `apply` paints them in the other look.
    ThemeFollower(QWidget* screen, std::function<bool()> paintedDark, std::function<void(bool isDark)> apply);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow();

    QWidget* m_screen;
    std::function<bool()> m_paintedDark;
    std::function<void(bool)> m_apply;
    bool m_queued = false;
    bool m_owedWhenShown = false;
};
