#pragma once

#include "services/tour/tour_target.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class CoachMarkTour;

class QScrollArea;
class QVBoxLayout;

// The frame of the preferences and settings sections: a scrolling column under a title and a subtitle,
// drawn anew from the present state by `buildContent`. Redraws are queued and coalesced (the control
// that reported a change may be one of those replaced) and keep the scroll position; a change of the
// palette between light and dark redraws too.
class SettingsPage : public QWidget {
    Q_OBJECT
  public:
    SettingsPage(bool isDark, QWidget* parent = nullptr);

    // Draws the present state now rather than at the next turn of the event loop.
    void rebuildNow();
    // The page's first-visit tour while it runs.
    CoachMarkTour* activeTour() const;

  protected:
    // The page's blocks, added to `column` below the title.
    virtual void buildContent(QVBoxLayout* column) = 0;
    // The title and the subtitle at the top of the column.
    virtual QString title() const = 0;
    virtual QString subtitle() const = 0;
    // The object name of the block of the title and the subtitle (a tour may point at it).
    virtual QString headerKey() const { return QStringLiteral("section-header"); }

    // The first-visit tour: asked once after the first frame; finishing or skipping it completes it.
    // A page without one answers "not due".
    virtual bool isTourDue() const { return false; }
    virtual std::vector<TourTarget> tourTargets() const { return {}; }
    virtual void completeTour() {}
    void showEvent(QShowEvent* event) override;

    void scheduleRebuild();
    bool isDark() const { return m_isDark; }
    QScrollArea* scrollArea() const { return m_scroll; }
    void changeEvent(QEvent* event) override;

    // A caption followed by its card, as one block of the column.
    static QWidget* section(const QString& caption, bool isDark, QWidget* card);

  private:
    QScrollArea* m_scroll;
    bool m_isDark;
    bool m_rebuildQueued = false;
    bool m_firstShowSeen = false;
    QPointer<CoachMarkTour> m_tour;
};
