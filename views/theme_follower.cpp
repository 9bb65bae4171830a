/*
 * Watches a screen's palette and show events and repaints its parts only when the palette's look
 * differs from the painted one. Changes while visible are gathered into one zero-delay timer;
 * changes while hidden set a flag that the next show settles.
 */
#include "views/theme_follower.h"

#include <QEvent>
#include <QPalette>
#include <QTimer>
#include <QWidget>

ThemeFollower::ThemeFollower(QWidget* screen, std::function<bool()> paintedDark, std::function<void(bool)> apply)
    : QObject(screen), m_screen(screen), m_paintedDark(std::move(paintedDark)), m_apply(std::move(apply)) {
    screen->installEventFilter(this);
}

bool ThemeFollower::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_screen)
        return false;
    if (event->type() == QEvent::PaletteChange) {
        if (!m_screen->isVisible()) {
            m_owedWhenShown = true;
        } else if (!m_queued) {
            m_queued = true;
            QTimer::singleShot(0, this, [this] {
                m_queued = false;
                follow();
            });
        }
    } else if (event->type() == QEvent::Show && m_owedWhenShown) {
        // Before its first frame: it never shows in the old look.
        follow();
    }
    return false;
}

void ThemeFollower::follow() {
    // The screen may have been hidden between the queuing and this turn, so the change is kept for
    // the next show.
    if (!m_screen->isVisible()) {
        m_owedWhenShown = true;
        return;
    }
    m_owedWhenShown = false;
    const bool dark = m_screen->palette().color(QPalette::Window).lightness() < 128;
    if (dark != m_paintedDark())
        m_apply(dark);
}
