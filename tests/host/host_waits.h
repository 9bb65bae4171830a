#pragma once

// Waits of the tests that run real programs. A bound is what a quiet machine needs, stretched by how
// busy the machine is while waiting (the load average per processor, up to four times): a build
// beside the suite slows the programs, not what they must do. A failed wait says what it awaited.
#include "x11_test_client.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

namespace host_waits {

// How much slower than a quiet machine this one is now: 1 to 4.
inline double loadFactor() {
    double load = 0;
    if (getloadavg(&load, 1) != 1)
        return 1.0;
    const double perProcessor = load / std::max(1, QThread::idealThreadCount());
    return std::clamp(perProcessor, 1.0, 4.0);
}

// Waits until `done` holds, for at most `quietMs` stretched by the load as it is while waiting.
inline bool waitUntil(const std::function<bool()>& done, int quietMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        if (done())
            return true;
        if (elapsed.elapsed() > static_cast<qint64>(quietMs * loadFactor()))
            return false;
        QTest::qWait(50);
    }
}

// True while the picture is one colour: mapped, not yet painted.
inline bool blank(const QImage& shot) {
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            if (shot.pixel(x, y) != shot.pixel(0, 0))
                return false;
    return true;
}

// The onboarding's card is wider than the sign-in card: its edge stands where the sign-in screen
// shows the decorative background. Tells the two screens apart by the card's width.
inline int cardWidth(const QImage& shot) {
    // The widest plain run through the middle column over the card's rows: rows crossing fields or
    // text are cut short, the gaps between them are not.
    int widest = 0;
    const int x = shot.width() / 2;
    for (int y = shot.height() / 4; y < shot.height() * 3 / 4; y += 4) {
        const QColor middle = shot.pixelColor(x, y);
        int left = x;
        while (left > 0 && qAbs(shot.pixelColor(left - 1, y).lightness() - middle.lightness()) < 6)
            --left;
        int right = x;
        while (right + 1 < shot.width() &&
               qAbs(shot.pixelColor(right + 1, y).lightness() - middle.lightness()) < 6)
            ++right;
        widest = std::max(widest, right - left + 1);
    }
    return widest;
}

// True once the window shows the same painted picture twice a quarter of a second apart: whatever
// a click started has been painted.
inline bool waitUntilStill(X11TestClient& client, xcb_window_t window, int quietMs = 10000) {
    QImage before = client.grab(window);
    return waitUntil(
        [&] {
            QTest::qWait(250);
            QImage now = client.grab(window);
            const bool same = !now.isNull() && !blank(now) && now == before;
            before = std::move(now);
            return same;
        },
        quietMs);
}

// True once the window shows something other than `before`, then has settled.
inline bool waitUntilChanged(X11TestClient& client, xcb_window_t window, const QImage& before,
                             int quietMs = 10000) {
    return waitUntil([&] { return client.grab(window) != before; }, quietMs) &&
           waitUntilStill(client, window, quietMs);
}

} // namespace host_waits
