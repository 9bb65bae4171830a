#include "views/settings_page.h"

#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/decorative_background.h"
#include "widgets/focus_spot.h"
#include "widgets/settings_section.h"
#include "widgets/tinted_icon.h"
#include "widgets/transparent_scroll_area.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <vector>

namespace {
constexpr int kContentWidth = 820;
// How long one turn of the event loop may spend making the later blocks of a first drawing before it
// lets the window answer again.
constexpr int kBlocksTurnMs = 8;
// How long the blocks below the visible part of a first drawing wait once the visible ones are made: the
// window paints what it shows first, and the rest follows while the user reads it. Scrolling or moving the
// keyboard's focus on the page brings them at once.
constexpr int kBelowViewWaitMs = 250;
} // namespace

SettingsPage::SettingsPage(bool isDark, QWidget* parent)
    : QWidget(parent), m_scroll(new TransparentScrollArea(this)), m_isDark(isDark) {
    setProperty(ThemeRole::property, QByteArray(ThemeRole::page));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &SettingsPage::hurryLaterBlocks);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now))
            hurryLaterBlocks();
    });
}

void SettingsPage::scheduleRebuild() {
    if (m_sectionLeft) {
        m_changedWhileLeft = true;
        return;
    }
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_rebuildQueued)
            return;
        if (m_sectionLeft) {
            m_rebuildQueued = false;
            m_changedWhileLeft = true;
            return;
        }
        rebuildNow();
    });
}

void SettingsPage::sectionLeft() {
    m_sectionLeft = true;
    // What lies over the page or the whole window goes with the section: the tour, an open dialog.
    delete m_tour;
    for (QDialog* dialog : findChildren<QDialog*>())
        dialog->reject();
}

void SettingsPage::sectionReentered() {
    m_sectionLeft = false;
    if (m_changedWhileLeft || m_rebuildQueued) {
        m_changedWhileLeft = false;
        rebuildNow();
    }
    for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>())
        area->verticalScrollBar()->setValue(0);
    // The tour is asked again after this visit's first frame.
    m_firstShowSeen = false;
}

void SettingsPage::rebuildNow() {
    m_rebuildQueued = false;
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The keyboard stays where it was: on the control of the same name on the new page (a theme or a
    // language change rebuilds the page under the control that made it).
    const FocusSpot focused = FocusSpot::of(m_scroll->widget());
    // Meanwhile it is nowhere: not on whatever comes next in the window (the rail), nor on a widget
    // with nothing to say (the page), which a screen reader would announce.
    if (QWidget* focus = QApplication::focusWidget(); focus && m_scroll->widget() && m_scroll->widget()->isAncestorOf(focus))
        focus->clearFocus();
    m_tinted.clear();
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(32, 28, 32, 40);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kContentWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // As wide as the page allows up to its maximum, centred.
    outer->addStretch(1);
    outer->addWidget(column, 20);
    outer->addStretch(1);

    auto* header = new QWidget;
    header->setObjectName(headerKey());
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(4);
    auto* heading = new QLabel(title());
    heading->setObjectName(QStringLiteral("section-title"));
    AccessibleRoles::setRole(heading, QAccessible::Heading); // the screen's title: a screen reader's way in
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 800;"));
    headerLayout->addWidget(heading);
    auto* line = new QLabel(subtitle());
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    line->setStyleSheet(QStringLiteral("font-size: 14px;"));
    headerLayout->addWidget(line);
    layout->addWidget(header);
    layout->addSpacing(24);
    ++m_drawing;
    m_laterBlocks.clear();
    m_belowView = false;
    m_hurried = false;
    m_column = layout;
    m_stretched = false;
    buildContent(layout);
    layout->addStretch(1);
    m_stretched = true;

    static_cast<TransparentScrollArea*>(m_scroll)->setContent(page);
    page->adjustSize();
    m_scroll->verticalScrollBar()->setValue(scrolled);
    if (!focused.isEmpty())
        focused.restore(page);
    if (m_laterBlocks.empty()) {
        m_drawnOnce = true;
        orderTabsAsShown();
    } else {
        buildLaterBlocksNext();
    }
}

void SettingsPage::orderTabsAsShown() {
    // Parts made on later turns (a card's last row after the blocks below it) join the window's focus chain
    // when they are made: the chain is laid again in the order the page shows its parts, top to bottom,
    // which is the order each container made its children in.
    QWidget* page = m_scroll->widget();
    if (!page)
        return;
    std::vector<QWidget*> focusable;
    const std::function<void(QWidget*)> walk = [&](QWidget* parent) {
        for (QObject* child : parent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget || widget->isWindow())
                continue;
            if (widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy())
                focusable.push_back(widget);
            walk(widget);
        }
    };
    walk(page);
    for (std::size_t i = 1; i < focusable.size(); ++i)
        QWidget::setTabOrder(focusable[i - 1], focusable[i]);
}

void SettingsPage::addBlockLater(int spacing, std::function<QWidget*()> build) {
    // After the first whole drawing a page is drawn at once (the focus and the scroll position stay).
    if (m_drawnOnce)
        place(spacing, build());
    else
        m_laterBlocks.push_back({spacing, std::move(build)});
}

void SettingsPage::addStepAlone(std::function<void()> step) {
    const auto build = [step = std::move(step)]() -> QWidget* {
        step();
        return nullptr;
    };
    if (m_drawnOnce)
        build();
    else
        m_laterBlocks.push_back({0, build, true});
}

void SettingsPage::place(int spacing, QWidget* block) {
    if (!block)
        return;
    // Above the stretch that ends the column, once it is there.
    const int at = m_stretched ? m_column->count() - 1 : m_column->count();
    if (spacing > 0)
        m_column->insertSpacing(at, spacing);
    m_column->insertWidget(at + (spacing > 0 ? 1 : 0), block);
    // Shown with the page in this turn, not in a queued one of its own.
    if (m_column->parentWidget()->isVisible())
        block->show();
}

void SettingsPage::buildLaterBlocks() {
    QElapsedTimer turn;
    turn.start();
    bool first = true;
    while (!m_laterBlocks.empty() && turn.elapsed() < kBlocksTurnMs && (first || !m_laterBlocks.front().alone)) {
        if (!m_belowView && fillsView()) {
            // What is left lies below what the window shows: it waits until the shown part is painted.
            m_belowView = true;
            buildLaterBlocksNext(kBelowViewWaitMs);
            return;
        }
        const LaterBlock block = std::move(m_laterBlocks.front());
        m_laterBlocks.pop_front();
        place(block.spacing, block.build());
        first = false;
        if (block.alone)
            break;
    }
    if (m_laterBlocks.empty()) {
        m_drawnOnce = true;
        orderTabsAsShown();
        if (m_tourWaiting)
            askTour();
        return;
    }
    buildLaterBlocksNext();
}

bool SettingsPage::fillsView() const {
    // Not on screen yet (a section shown on the next turn): nothing is known to be below the view.
    const QWidget* viewport = m_scroll->viewport();
    if (!isVisible() || !m_scroll->widget() || viewport->height() <= 0)
        return false;
    const QMargins margins = m_scroll->widget()->layout()->contentsMargins();
    return margins.top() + m_column->sizeHint().height() >= viewport->height();
}

void SettingsPage::hurryLaterBlocks() {
    // Blocks waiting below the view come now, a few per turn as before.
    if (!m_laterBlocks.empty() && m_belowView && !m_hurried) {
        m_hurried = true;
        buildLaterBlocksNext();
    }
}

void SettingsPage::buildLaterBlocksNext(int waitMs) {
    // On a timer rather than as a posted event: posted events one after the other would hold back the
    // window's timers (a spinner's frames, a toast's end) until the last block is placed. Only the turn
    // asked last runs: a hurried one replaces the one that waited.
    QTimer::singleShot(std::chrono::milliseconds(waitMs), Qt::PreciseTimer, this,
                       [this, drawing = m_drawing, asked = ++m_turnsAsked] {
                           if (drawing == m_drawing && asked == m_turnsAsked)
                               buildLaterBlocks();
                       });
}

void SettingsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = DecorativeBackground::isDark(palette());
        if (dark != m_isDark) {
            m_isDark = dark;
            // In place, in this turn: the window's next frame shows the whole page in the new look, and
            // the keyboard and a screen reader stay where they were. Nothing is made or deleted here, in
            // the middle of the application's restyle. A hidden page waits until it shows.
            if (isVisible())
                applyLook();
            else
                m_lookOwed = true;
        }
    }
}

void SettingsPage::applyLook() {
    m_lookOwed = false;
    QWidget* page = m_scroll->widget();
    if (!page)
        return;
    for (SettingsCard* card : page->findChildren<SettingsCard*>())
        card->setDark(m_isDark);
    for (const auto& [part, draw] : m_tinted)
        if (part)
            draw();
}

QLabel* SettingsPage::mutedIcon(const QString& name, int size) {
    auto* icon = new QLabel;
    const auto draw = [this, icon, name, size] {
        icon->setPixmap(tintedIcon(name, size, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    };
    draw();
    m_tinted.emplace_back(icon, draw);
    return icon;
}

QWidget* SettingsPage::section(const QString& caption, bool isDark, QWidget* card) {
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SettingsSectionHeader(caption, isDark));
    layout->addWidget(card);
    return block;
}

CoachMarkTour* SettingsPage::activeTour() const {
    return m_tour;
}

void SettingsPage::showEvent(QShowEvent* event) {
    // Before the first frame: a page never shows in the brightness it was hidden in.
    if (m_lookOwed)
        applyLook();
    QWidget::showEvent(event);
    if (m_firstShowSeen)
        return;
    m_firstShowSeen = true;
    // After the first frame, once; a page left before that shows no tour and keeps it due.
    QTimer::singleShot(0, this, &SettingsPage::askTour);
}

void SettingsPage::askTour() {
    // Its steps point at the blocks: it waits until they are all there.
    m_tourWaiting = isBuilding();
    if (m_tourWaiting || !isVisible() || m_tour || !isTourDue())
        return;
    const QPointer<SettingsPage> self(this);
    TourFlag flag;
    flag.complete = [self] {
        if (self)
            self->completeTour();
    };
    m_tour = showTourUnlessCompleted(flag, tourTargets(), this);
}
