#pragma once

#include "providers/tour_flag.h"
#include "services/tour/tour_target.h"
#include "widgets/tour_callout.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class TourController;

// The guided-tour overlay: darkens its host, cuts a rounded hole around one control at a time and puts
// the step's callout beside it, with a "Skip" button at the top right. The highlight moves from target
// to target and pulses. A target that is not on screen is passed over, and the tour then ends without
// counting as finished. Escape ends the tour as "Skip" does. The keyboard lands on each step's title,
// Tab going round it, "Next →" and "Skip"; when the tour ends it goes back where it was, or to the
// screen's first control.
// The overlay removes itself when the tour ends.
class CoachMarkTour : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kShadowOpacity = 0.85;
    static constexpr int kHighlightPadding = 16;
    static constexpr int kMoveMs = 300;
    static constexpr int kPulseMs = 500;
    static constexpr int kPulseFrameMs = 50;

    CoachMarkTour(std::vector<TourTarget> targets, std::function<void()> onFinish,
                  std::function<void()> onSkip, QWidget* host);

    // Shows the overlay over the host at the first target that is on screen. False (and nothing shown, no
    // callback run) when none is.
    bool start();

    TourController* controller() const { return m_controller; }
    TourCallout* callout() const { return m_callout; }
    // The highlighted area, in the host's coordinates, once the move animation has ended.
    QRect highlightRect() const { return m_targetRect; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QWidget* targetWidget(const TourTarget& target) const;
    // Passes over targets that cannot be found; false once none is left.
    bool settleOnVisibleTarget();
    // Puts the highlight around the current step's control; false when it is not on screen.
    bool highlightTarget(bool animate);
    // Builds the current step's callout.
    void showStep(bool animate);
    // Places the callout beside the highlight and Skip at the top right.
    void placeControls();
    void placeCallout();
    // What the pulse changes: the band around the highlight, nothing else of the window.
    QRegion pulseRegion() const;

    // Gives the keyboard back to the screen once the tour is over.
    void returnFocus();

    QWidget* m_host;
    QPointer<QWidget> m_focusBefore;
    TourController* m_controller;
    QPointer<TourCallout> m_callout;
    QPushButton* m_skip;
    QRect m_targetRect;
    QRectF m_shownRect;
    QPixmap m_layer; // the darkened area with its hole and the callout's shadow
    QRectF m_layerHole;
    QRect m_layerShadow;
    double m_pulse = 0;
    QVariantAnimation m_move;
    QTimer m_pulseTimer;
    QElapsedTimer m_pulseClock;
};

// Where a callout of `size` stands beside `target` within `area`: on the `align` side when it fits
// there, else on the opposite side, else on one of the other two; never over the target while any side
// has room, and always inside `area` (`margin` from its edges), `gap` away from the target.
QRect placeTourCallout(const QRect& target, const QSize& size, const QRect& area, TourAlign align, int gap,
                       int margin);

// Builds the overlay over `host` for the steps; the finish callback runs after the last step, the skip
// callback when "Skip" is pressed. Not shown until `start`.
CoachMarkTour* buildCoachMarkTour(std::function<void()> onFinish, std::function<void()> onSkip,
                                  std::vector<TourTarget> targets, QWidget* host);

// How a screen shows its tour: only when its flag is not completed; finishing and skipping both
// complete the flag. Returns the running overlay, or null when nothing was shown.
CoachMarkTour* showTourUnlessCompleted(const TourFlag& flag, std::vector<TourTarget> targets, QWidget* host);
