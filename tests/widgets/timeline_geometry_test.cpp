/*
 * Checks the daily timeline from its arithmetic up to its painted pixels. Sessions built by one
 * helper are mapped through a viewport, given as start minute and span, to ticks, bars, colours,
 * tooltips and hit tests. The controller test then changes that viewport by scrolling, and the
 * last two tests paint with a bar cache, first directly and then through a chart whose bars come
 * from a worker. Expected values are worked out by hand for round widths, often 1440 px so that
 * one pixel is one minute.
 */
#include "widgets/timeline_geometry.h"

#include "controllers/dashboard/daily_timeline_controller.h"
#include "fakes/await_task.h"
#include "fakes/qstring_printer.h"
#include "fakes/time_zone_guard.h"
#include "widgets/daily_timeline_chart.h"
#include "widgets/timeline_painter.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace timeline_geometry_test {

namespace G = TimelineGeometry;
namespace H = TimelineHitTest;

namespace {

// Dev counts as focus and work, Mail only as work; the colour, focus time and score checks rest on
// that difference.
const auto kDev = std::make_shared<const Category>(
    Category{.id = 1, .displayName = QStringLiteral("Dev"), .isFocusCategory = true, .isWorkCategory = true});
const auto kMail = std::make_shared<const Category>(
    Category{.id = 2, .displayName = QStringLiteral("Mail"), .isWorkCategory = true});

// An open session has no end time but still carries its duration in seconds, which is what gives
// its bar a length.
AppSession session(const char* id, const char* app, DateTime start, qint64 minutes,
                   std::shared_ptr<const Category> c = kDev, bool open = false) {
    return AppSession({.id = QString::fromLatin1(id),
                       .appName = QString::fromLatin1(app),
                       .category = std::move(c),
                       .startTime = start,
                       .endTime = open ? std::nullopt : std::optional<DateTime>(start.addMinutes(minutes)),
                       .durationSeconds = minutes * 60});
}

} // namespace

// The day is passed as 15:00, yet the ticks count from midnight. A full day has a line each 2
// hours, 0 to 24, which makes 13.
TEST(TimelineGeometry, TicksFollowTheSpan) {
    const DateTime day = DateTime::local(2025, 3, 4, 15);
    const auto full = G::ticks(TimelineViewport(), day, 1440);
    ASSERT_EQ(full.size(), 13u);
    EXPECT_EQ(full.front().label, QStringLiteral("12 AM"));
    EXPECT_EQ(full[6].label, QStringLiteral("12 PM"));
    EXPECT_EQ(full[11].label, QStringLiteral("10 PM"));
    EXPECT_FALSE(full.back().label) << "the end of the day has a line and no label";
    EXPECT_DOUBLE_EQ(full[1].x, 120);

    // The view runs from minute 602 to 662 at 10 px a minute, so the first multiple of 5, 605,
    // stands at (605 − 602) × 10 = 30.
    const auto hour = G::ticks(TimelineViewport(602, 60), day, 600);
    ASSERT_EQ(hour.size(), 12u) << "every 5 minutes from 605 to 660";
    EXPECT_DOUBLE_EQ(hour.front().minute, 605);
    EXPECT_DOUBLE_EQ(hour.front().x, 30);
    EXPECT_EQ(hour.front().label, QStringLiteral("10:05 AM"));
}

TEST(TimelineGeometry, BarsAndBandsOfADayAcrossMidnightAndAClockChange) {
    TimeZoneGuard zone("Europe/Berlin");
    struct Case {
        const char* name;
        DateTime day;
        AppSession s;
        std::optional<QRectF> bar; // W 1440, H 124 → plot 100
    };
    const DateTime march4 = DateTime::local(2025, 3, 4);
    const DateTime change = DateTime::local(2025, 3, 30); // clocks go 2:00 → 3:00
    const std::vector<Case> cases{
        {"a plain hour", march4, session("a", "Code", march4.addMinutes(600), 60), QRectF(600.5, 4, 59, 92)},
        {"begun the evening before: from minute 0", march4, session("b", "Code", march4.addMinutes(-30), 90),
         QRectF(0.5, 4, 59, 92)},
        {"past midnight: to minute 1440", march4, session("c", "Code", march4.addMinutes(1410), 60),
         QRectF(1410.5, 4, 29, 92)},
        {"open: start plus its seconds", march4, session("d", "Code", march4.addMinutes(60), 10, kDev, true),
         QRectF(60.5, 4, 9, 92)},
        {"after the clock change: elapsed minutes", change,
         session("e", "Code", DateTime::local(2025, 3, 30, 4), 60), QRectF(180.5, 4, 59, 92)},
        {"no seconds", march4, session("f", "Code", march4.addMinutes(60), 0), std::nullopt},
        {"wholly outside the view", march4, session("g", "Code", march4.addMinutes(10), 5), std::nullopt},
    };
    const TimelineViewport view = TimelineViewport(0, 1440);
    for (const Case& c : cases) {
        // The case that needs a narrow view is picked out by the first word of its name, so a new
        // name must keep that word.
        const TimelineViewport v =
            QString::fromLatin1(c.name).startsWith("wholly") ? TimelineViewport(600, 60) : view;
        const auto bar = G::sessionBar(c.s, c.day, v, 1440, 100, nullptr, nullptr);
        // Stops the test on a mismatch, so the expected rectangle is dereferenced only where both
        // sides have one.
        ASSERT_EQ(bar.has_value(), c.bar.has_value()) << c.name;
        if (bar) {
            EXPECT_EQ(bar->rect, *c.bar) << c.name;
        }
    }

    // A task of no length still has an 8-px band centred on its start.
    SessionBlock task{{},
                      march4.addMinutes(600),
                      march4.addMinutes(600),
                      Task({.title = QStringLiteral("T"), .scheduledStart = march4, .scheduledEnd = march4})};
    // The band takes its place from the block's own start, minute 600, and not from the task's
    // schedule, which is at midnight here: 600 ± 4 gives 596 to 604.
    EXPECT_EQ(G::taskBandRect(task, march4, view, 1440, 100), QRectF(596, 2, 8, 96));
    EXPECT_FALSE(G::taskBandRect(task, march4, TimelineViewport(0, 60), 1440, 100)) << "off the view";
}

// With nothing hovered bars are drawn at 0.82; a hovered block raises its own sessions to 1 and
// dims others to 0.15. Membership goes by start and application, so a session with another id and
// length still belongs.
TEST(TimelineGeometry, ColoursAndOpacityFollowTheHoveredBlock) {
    const DateTime day = DateTime::local(2025, 3, 4);
    const AppSession a = session("a", "Code", day.addMinutes(60), 10);
    const AppSession b = session("b", "Mail", day.addMinutes(200), 10, kMail);
    const AppSession sameStart = session("x", "Code", day.addMinutes(60), 30);
    const SessionBlock block{{a}, day.addMinutes(60), day.addMinutes(70)};
    EXPECT_DOUBLE_EQ(G::barOpacity(a, nullptr), 0.82);
    EXPECT_DOUBLE_EQ(G::barOpacity(a, &block), 1.0);
    EXPECT_DOUBLE_EQ(G::barOpacity(b, &block), 0.15);
    EXPECT_DOUBLE_EQ(G::barOpacity(sameStart, &block), 1.0) << "same start and application";
    EXPECT_EQ(G::barColor(a, nullptr), QColor::fromRgba(0xFF10AC84));
    EXPECT_EQ(G::barColor(b, nullptr), QColor::fromRgba(0xFF54A0FF));
    EffectiveCategories effective;
    // The entry is matched by category id 2 and overrides the session's own category, turning Mail
    // from the work colour to the distraction colour.
    effective.insert(Category{.id = 2, .isDistractionCategory = true});
    EXPECT_EQ(G::barColor(b, &effective), QColor::fromRgba(0xFFFF4757));
}

// The tooltip is 240 px wide, centred on x and kept 12 px from both edges: 500 − 120 = 380. At
// width 200 the right bound is 200 − 240 − 12 = −52, below the left bound 12, so the range becomes
// −52..12 and x = 100 gives −20.
TEST(TimelineGeometry, TooltipStaysInsideAndNeverGetsCrossedBounds) {
    const std::tuple<double, double, double> cases[] = {
        {0, 1000, 12},  {500, 1000, 380}, {1000, 1000, 748}, // 1000 − 240 − 12
        {100, 200, -20}, {0, 200, -52},    {200, 200, 12}};   // narrower than 264: bounds put in order
    for (const auto& [x, width, left] : cases)
        EXPECT_DOUBLE_EQ(G::tooltipLeft(x, width), left) << x << " of " << width;
}

TEST(TimelineGeometry, TooltipTextsOfATaskBlockAndASessionBlock) {
    const DateTime day = DateTime::local(2025, 3, 4);
    const std::vector<AppSession> sessions{
        session("a", "Code", day.addMinutes(540), 45), session("b", "Slack", day.addMinutes(585), 5, kMail),
        session("c", "Code", day.addMinutes(590), 20), session("d", "Zoom", day.addMinutes(610), 1, kMail)};
    const Task task({.title = QStringLiteral("Write the panel"),
                     .scheduledStart = day.addMinutes(540),
                     .scheduledEnd = day.addMinutes(600)});
    // The third session starts at 9:50, inside the task, and joins its block with its full 20
    // minutes although it ends at 10:10. Zoom starts after the task and forms a block of its own.
    const auto blocks = SessionBlock::groupWithTasks(sessions, {task});
    ASSERT_EQ(blocks.size(), 2u);
    const auto withTask = G::tooltipContent(blocks[0], nullptr);
    EXPECT_EQ(withTask.taskTitle, QStringLiteral("Write the panel"));
    // The range is the task's hour, while the active time sums the sessions, 45 + 5 + 20 = 70
    // minutes, and can therefore be longer.
    EXPECT_EQ(withTask.timeRange, "9:00 AM - 10:00 AM");
    EXPECT_EQ(withTask.topApps, "Code (1h 5m), Slack (5m)");
    EXPECT_EQ(withTask.activeDuration, "1h 10m");
    EXPECT_EQ(withTask.focusDuration, "1h 5m");
    EXPECT_EQ(withTask.switches, "2");
    // The score is the root of the focus share in percent less the switches per active hour: 96.36
    // − 2 / 1.167 = 94.65, cut to 94.
    EXPECT_EQ(withTask.focusScore,
              QStringLiteral("%1/100").arg(int(std::trunc(std::sqrt(65.0 / 70) * 100 - 2 / (70 / 60.0)))));

    const auto plain = G::tooltipContent(blocks[1], nullptr);
    EXPECT_FALSE(plain.taskTitle);
    EXPECT_EQ(plain.timeRange, "10:10 AM - 10:11 AM");
    EXPECT_EQ(plain.topApps, "Zoom (1m)");
    // A block without focus time scores 0, and the switch penalty does not take it below.
    EXPECT_EQ(plain.focusScore, "0/100");
}

// A session is heard by what its panel is titled by: the site a browser showed, then the browser.
TEST(TimelineGeometry, ASessionIsHeardByItsSiteAndItsApplication) {
    const DateTime day = DateTime::local(2025, 3, 4);
    AppSession browsing = session("a", "Google Chrome", day.addMinutes(540), 30);
    browsing.windowTitle = QStringLiteral("Pull requests - github.com");
    EXPECT_TRUE(G::sessionSpokenText(browsing, nullptr).startsWith(QStringLiteral("github.com, Google Chrome, Dev")))
        << G::sessionSpokenText(browsing, nullptr).toStdString();
    // Without a window title there is no site to name, so the text starts with the application.
    EXPECT_TRUE(G::sessionSpokenText(session("b", "Code", day.addMinutes(600), 5), nullptr)
                    .startsWith(QStringLiteral("Code, Dev")));
}

TEST(TimelineHitTest, MarginsBlocksAndSessions) {
    // The margin shrinks with the visible span, span / 2.4 seconds, but not below 30: 120 minutes
    // give 50, and 15 would give 6.25.
    EXPECT_EQ(H::snapMarginSeconds(1440), 600);
    EXPECT_EQ(H::snapMarginSeconds(720), 300);
    EXPECT_EQ(H::snapMarginSeconds(120), 50);
    EXPECT_EQ(H::snapMarginSeconds(15), 30);

    const DateTime day = DateTime::local(2025, 3, 4, 13);
    const DateTime midnight = day.localMidnight();
    // The position is cut to the whole minute, 600.9 to 600, and counted from midnight even though
    // the day is passed as 13:00.
    EXPECT_EQ(H::instantAt(day, TimelineViewport(), 600.9, 1440), midnight.addMinutes(600));
    const std::vector<AppSession> sessions{session("early", "A", midnight.addMinutes(100), 20),
                                           session("overlap", "B", midnight.addMinutes(105), 30),
                                           session("later", "C", midnight.addMinutes(200), 10)};
    const std::tuple<int, std::optional<size_t>, const char*> taps[] = {
        {110, 0, "two contain it: the first listed"},
        {191, 2, "9 minutes before a start"},
        {189, std::nullopt, "11 minutes before: nothing"},
        {100, 0, "on a start: no session contains it, the start is nearest"}};
    // Sessions that contain the instant come first, in list order; otherwise the nearest start
    // within 600 seconds is taken. Minute 191 is 540 seconds before the start at 200 and hits,
    // minute 189 is 660 seconds before it and misses.
    for (const auto& [minute, expected, name] : taps)
        EXPECT_EQ(H::sessionAt(sessions, midnight.addMinutes(minute), 600), expected) << name;

    const auto blocks = SessionBlock::groupSessions(sessions);
    // The two overlapping sessions merge into one block; the third starts 65 minutes after their
    // end and stays apart.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(H::blockAt(blocks, midnight.addMinutes(191), 600), 1u) << "within the margin before its start";
    EXPECT_EQ(H::blockAt(blocks, midnight.addMinutes(189), 600), std::nullopt);
}

TEST(DailyTimelineController, ScrollZoomsPansAndKeepsTheHoverLine) {
    DailyTimelineController chart;
    const DateTime day = DateTime::local(2025, 3, 4, 12);
    chart.setData(std::make_shared<const std::vector<AppSession>>(
                      std::vector<AppSession>{session("a", "Code", day.localMidnight().addMinutes(720), 30)}),
                  day, {});
    // At 1440 px the pointer is on minute 725, inside the session from 720 to 750.
    chart.hover(725, 1440);
    ASSERT_TRUE(chart.hoveredBlock());
    EXPECT_FALSE(chart.scroll(0, 1440, 0, 100)) << "zooming out at the whole day changes nothing";
    EXPECT_TRUE(chart.hoveredBlock());
    // Vertical scrolling scales the span by exp(dy / 200), so −100 leaves about 873 of 1440
    // minutes. The pointer is halfway across, so the start moves to about 283 and minute 720 stays
    // under it.
    EXPECT_TRUE(chart.scroll(720, 1440, 0, -100));
    EXPECT_NEAR(chart.viewport().span(), 1440 * std::exp(-0.5), 1e-9);
    EXPECT_NEAR(chart.viewport().start() + 0.5 * chart.viewport().span(), 720, 1e-9)
        << "the minute under the pointer";
    // A change of view drops the hovered block, since other minutes now lie under the pointer, but
    // the hover line stays.
    EXPECT_FALSE(chart.hoveredBlock());
    EXPECT_TRUE(chart.isHovering());
    // Zooming back out reaches the whole day, where the only possible start is 0; panning would
    // have left the start above 0.
    EXPECT_TRUE(chart.scroll(0, 1440, 100, 100)) << "|dx| = |dy| zooms";
    EXPECT_DOUBLE_EQ(chart.viewport().start(), 0);
    chart.scroll(0, 1440, 100000, 0);
    EXPECT_DOUBLE_EQ(chart.viewport().start(), 1440 - chart.viewport().span()) << "panning stops at the end";
    EXPECT_FALSE(chart.scroll(0, 0, 0, -100)) << "no width, no scroll";
    // A position left of the chart ends the hover.
    chart.hover(-1, 1440);
    EXPECT_FALSE(chart.isHovering());
}

// The bars are drawn into the cache only when they change: not again for a repaint, the hover line or
// the same sessions in a new list; and what the cache shows is what is drawn without it (but for the
// rounding of one blend more: 2 of 255 at most).
TEST(TimelinePainter, BarsAreDrawnAgainOnlyWhenTheyChangeAndLookAsDrawnDirectly) {
    const DateTime day = DateTime::local(2025, 3, 4, 15);
    // Each call builds a new list, so equal contents behind a different pointer test that the
    // cache compares sessions and not addresses.
    const auto list = [&](qint64 lastMinutes) {
        return std::make_shared<const std::vector<AppSession>>(std::vector<AppSession>{
            session("a", "Code", DateTime::local(2025, 3, 4, 9, 3), 47),
            session("b", "Mail", DateTime::local(2025, 3, 4, 9, 50), 13, kMail),
            session("c", "Code", DateTime::local(2025, 3, 4, 11, 7), lastMinutes)});
    };
    TimelinePainter painter;
    painter.date = day;
    painter.viewport = TimelineViewport(480, 300);
    painter.sessions = list(20);
    const QSize size(420, 140);
    // Captures the painter by reference, so changes to its fields show in the next call; a null
    // cache draws the bars straight onto the image.
    const auto paint = [&](TimelineBarCache* cache) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; filling both images white gives the comparison the
        // same opaque ground.
        image.fill(Qt::white);
        QPainter on(&image);
        painter.paint(on, QSizeF(size), cache);
        return image;
    };
    const auto apart = [](const QImage& a, const QImage& b) { // the largest difference of a channel
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))});
            }
        return most;
    };

    TimelineBarCache cache;
    const QImage direct = paint(nullptr);
    EXPECT_LE(apart(paint(&cache), direct), 2);
    paint(&cache);
    painter.hoverX = 200;
    paint(&cache);
    // The hover line is removed again because the direct image was painted without one.
    painter.hoverX.reset();
    painter.sessions = list(20);
    EXPECT_LE(apart(paint(&cache), direct), 2);
    // Four cached paints have run by now: the first, a repeat, one with the hover line and one
    // with a new equal list. Only the first drew bars.
    EXPECT_EQ(cache.draws(), 1);

    painter.sessions = list(35);
    const QImage longer = paint(&cache);
    EXPECT_EQ(cache.draws(), 2);
    EXPECT_GT(apart(longer, direct), 100) << "the longer session is drawn";
    EXPECT_LE(apart(longer, paint(nullptr)), 2);
}

// In the chart the bars are drawn on a worker: the paint that first needs them shows the chart without
// them and does not wait; once they are back the chart paints them, and later paints take them from the
// image drawn then.
TEST(TimelineCanvas, TheFirstBarsAreDrawnOnAWorkerAndPaintedOnceBack) {
    const DateTime day = DateTime::local(2025, 3, 4, 15);
    const auto sessions = std::make_shared<const std::vector<AppSession>>(
        std::vector<AppSession>{session("a", "Code", DateTime::local(2025, 3, 4, 9), 240)});
    DailyTimelineChart chart;
    chart.resize(720, 180);
    chart.setData(sessions, day, {}, std::nullopt);
    TimelineCanvas* canvas = chart.canvas();
    // The colour at the middle of the session's bar (translucent over the chart's background).
    const auto middle = [&] {
        // Grabbing paints at once, so the first call is also what asks for the bars. The bar's
        // place is computed afterwards, from the size and viewport the canvas then has.
        const QImage image = canvas->grab().toImage(); // lays the chart out first
        const TimelinePainter& painter = canvas->painter();
        const auto bar = G::sessionBar(sessions->front(), day, painter.viewport, canvas->width(),
                                       G::plotHeight(canvas->height()), painter.categories, nullptr);
        return bar ? image.pixelColor(bar->rect.center().toPoint()) : QColor();
    };
    const QColor empty = middle();
    EXPECT_EQ(canvas->bars().draws(), 0) << "the first paint leaves the bars to the worker";
    // The worker's image arrives through the event loop, so the test has to keep it running until
    // the draw is counted.
    ASSERT_TRUE(runUntil([&] { return canvas->bars().draws() == 1; }));
    const QColor shown = middle();
    EXPECT_GT(std::abs(shown.red() - empty.red()), 100) << "the bar is painted: " << shown.name().toStdString();
    EXPECT_EQ(middle(), shown);
    EXPECT_EQ(canvas->bars().draws(), 1) << "drawn once";
}

} // namespace timeline_geometry_test
