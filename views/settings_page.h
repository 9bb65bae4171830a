#pragma once

#include "services/tour/tour_target.h"
#include "views/kept_section_page.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

class CoachMarkTour;

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The frame of the preferences, settings and integrations sections: a scrolling column under a title and
// a subtitle, drawn anew from the present state by `buildContent`. Redraws are queued and coalesced (the
// control that reported a change may be one of those replaced) and keep the scroll position; a change of
// the palette between light and dark redraws too. The signed-in window keeps the page between visits:
// while another section is shown nothing is drawn, and a visit opens it as a new page would (at the top,
// drawn from the present state, no dialog or tour left over, the tour asked again). The first drawing is
// spread over turns of the event loop: the blocks a page adds with `addBlockLater` follow the first ones a
// few at a time, so opening the section never waits for the whole page; later drawings are made at once.
// A change between light and dark draws nothing anew: the cards and muted icons take the new brightness
// in place (a hidden page before it shows again), and the rest follows the application's style.
// What is drawn in the accent stays: each look has one accent in both brightnesses.
class SettingsPage : public QWidget, public KeptSectionPage {
    Q_OBJECT
  public:
    SettingsPage(bool isDark, QWidget* parent = nullptr);

    // Draws the present state now rather than at the next turn of the event loop.
    void rebuildNow();
    // The page's first-visit tour while it runs.
    CoachMarkTour* activeTour() const;
    // Blocks of the first drawing are still to come on later turns of the event loop.
    bool isBuilding() const { return !m_laterBlocks.empty(); }

    void sectionLeft() override;
    void sectionReentered() override;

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
    // A shared icon in the muted text colour, which follows the brightness.
    QLabel* mutedIcon(const QString& name, int size);
    // Adds the block `build` makes below the blocks added before it, `spacing` pixels apart; within
    // `buildContent` or a block's `build` only. On the first drawing it is made on a later turn of the
    // event loop. A `build` that adds its part elsewhere (a row to a card made before) returns null.
    void addBlockLater(int spacing, std::function<QWidget*()> build);
    // A long step that readies what a later block needs (the face a list's entries are drawn in): on the
    // first drawing it runs in a turn of the event loop of its own, in its place among the later blocks.
    void addStepAlone(std::function<void()> step);

  private:
    struct LaterBlock {
        int spacing;
        std::function<QWidget*()> build;
        bool alone = false; // runs in a turn without other blocks
    };
    // Makes the waiting blocks, a few per turn, until none is left.
    void buildLaterBlocks();
    // Asks for the next turn of `buildLaterBlocks`, `waitMs` from now.
    void buildLaterBlocksNext(int waitMs = 1);
    // The blocks made so far reach the bottom of the visible part of the page.
    bool fillsView() const;
    // The blocks waiting below the view are made now: the user scrolls or moves the focus there.
    void hurryLaterBlocks();
    // Shows the first-visit tour when it is due.
    void askTour();
    // Lays the focus chain of the page's parts in the order they are shown.
    void orderTabsAsShown();
    // Puts a made block at the end of the column.
    void place(int spacing, QWidget* block);
    // Gives the drawn parts that depend on the brightness the page's present one.
    void applyLook();

    QScrollArea* m_scroll;
    QVBoxLayout* m_column = nullptr; // the column being drawn, its stretch last
    std::deque<LaterBlock> m_laterBlocks;
    int m_drawing = 0;         // counts the drawings: a turn left from an older one does nothing
    bool m_drawnOnce = false;  // a whole drawing was made: the next ones are made at once
    bool m_stretched = false;  // the column's closing stretch is in
    bool m_tourWaiting = false; // the tour was asked while blocks were still to come
    bool m_belowView = false;   // the blocks still to come lie below the visible part
    bool m_hurried = false;     // and were asked for at once
    quint64 m_turnsAsked = 0;   // counts the asked turns: only the last one asked runs
    bool m_isDark;
    bool m_rebuildQueued = false;
    bool m_firstShowSeen = false;
    // Another section is shown; what changed meanwhile is drawn when the page is shown again.
    bool m_sectionLeft = false;
    bool m_changedWhileLeft = false;
    QPointer<CoachMarkTour> m_tour;
    bool m_lookOwed = false; // the brightness changed while the page was hidden
    // Parts drawn in a colour of the palette, each with how it is drawn again.
    std::vector<std::pair<QPointer<QWidget>, std::function<void()>>> m_tinted;
};
