// Walks every screen as a screen reader and a keyboard would: each widget shown is asked through Qt's
// accessibility interface what it is. A focusable or informative item without a name, a chart without a
// summary, and a widget the mouse can press that the keyboard cannot reach, are reported with the screen
// and where they sit; so are a control without a role or a press action, a group of tabs, cards or
// sections that does not read its chosen one as selected, and a press that does not do what Enter does.
#include "controllers/calendar/calendar_graph.h"
#include "controllers/categories/categories_fixture.h"
#include "controllers/dashboard/session_detail_controller.h"
#include "controllers/integrations/integrations_fixture.h"
#include "controllers/integrations/token_tiles.h"
#include "controllers/settings_screens_graph.h"
#include "fakes/accessibility_events.h"
#include "fakes/accessibility_heard.h"
#include "fakes/cloud_stack.h"
#include "fakes/fake_locale_source.h"
#include "fakes/fake_user_preferences_remote.h"
#include "fakes/manual_clock.h"
#include "fakes/memory_report_records.h"
#include "fakes/recording_analytics_client.h"
#include "fakes/recording_shell_services.h"
#include "fakes/sample_records.h"
#include "fakes/time_zone_guard.h"
#include "providers/analytics_consent_notifier.h"
#include "providers/dashboard_refresh_notifier.h"
#include "providers/locale_state_notifier.h"
#include "providers/onboarding_completed_notifier.h"
#include "providers/settings_providers.h"
#include "services/repository/supabase_service.h"
#include "services/repository/user_preferences_service.h"
#include "services/telemetry/analytics_service.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "ui/unshown_names_quiet.h"
#include "views/auth_view.h"
#include "views/categories_view.h"
#include "views/dashboard_panel.h"
#include "views/dashboard_view.h"
#include "views/exclusion_list_dialog.h"
#include "views/session_detail_panel.h"
#include "views/integrations_view.h"
#include "views/onboarding_view.h"
#include "views/preferences_view.h"
#include "views/reports_view.h"
#include "views/settings_view.h"
#include "views/shown_calendar.h"
#include "views/shown_reports.h"
#include "widgets/accessible_control.h"
#include "widgets/feedback_panel.h"
#include "widgets/pill_tab_bar.h"
#include "widgets/sidebar_activity_rail.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QAbstractItemView>
#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace accessibility_walk_test {

namespace {

// Where a widget sits: its class and object name, and those of its named ancestors.
QString pathOf(const QWidget* widget, const QWidget* root) {
    QStringList parts;
    for (const QWidget* w = widget; w && w != root; w = w->parentWidget())
        if (w == widget || !w->objectName().isEmpty())
            parts.prepend(QString::fromLatin1(w->metaObject()->className()) +
                          (w->objectName().isEmpty() ? QString() : QLatin1Char('#') + w->objectName()));
    return parts.join(QStringLiteral(" > "));
}

// Drawn only to look at: shapes, icons and spinners that say nothing a neighbouring text does not.
bool isDecoration(const QWidget* widget) {
    static const QStringList decorations = {
        QStringLiteral("DecorativeBackground"), QStringLiteral("CircularSpinner"),
        QStringLiteral("CategoryDot"), QStringLiteral("ScreenIcon"), QStringLiteral("SoftShadow"),
        QStringLiteral("CardBackdrop"), QStringLiteral("QScrollBar"), QStringLiteral("QSizeGrip"),
        QStringLiteral("QRubberBand"), QStringLiteral("QFocusFrame"),
        // The icon a field shows before its text.
        QStringLiteral("QLineEditIconButton"),
    };
    for (const QMetaObject* m = widget->metaObject(); m; m = m->superClass())
        if (decorations.contains(QString::fromLatin1(m->className())))
            return true;
    return false;
}

// A widget of this program's own that paints what it shows and has no widgets inside it: it shows
// information only a name can tell.
bool isInformative(const QWidget* widget) {
    if (isDecoration(widget) || QString::fromLatin1(widget->metaObject()->className()).startsWith('Q'))
        return false;
    for (const QObject* child : widget->children())
        if (const auto* w = qobject_cast<const QWidget*>(child); w && w->isVisible())
            return false;
    return widget->width() >= 24 && widget->height() >= 24;
}

// Reacts to a press of the mouse: a button, or a widget that shows the hand over it.
bool isMouseReactive(const QWidget* widget) {
    if (qobject_cast<const QAbstractButton*>(widget))
        return true;
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

// The widget is one item of a group that is a single Tab stop (a radio group, the days of a month):
// the keyboard reaches it by the arrows from the group's stop, the one item of its kind there that Tab
// reaches.
bool isReachedByArrows(const QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
    QAccessibleInterface* parent = face ? face->parent() : nullptr;
    const auto* group = parent ? qobject_cast<const QWidget*>(parent->object()) : nullptr;
    if (!AccessibleRoles::isRovingGroup(group))
        return false;
    int stops = 0;
    for (int i = 0; i < parent->childCount(); ++i)
        if (const auto* item = qobject_cast<const QWidget*>(parent->child(i)->object());
            item && item->metaObject() == widget->metaObject() && item->isVisible() &&
            (item->focusPolicy() & Qt::TabFocus))
            ++stops;
    return stops == 1;
}

bool isShownIn(const QWidget* widget, const QWidget* root) {
    if (!widget->isVisible())
        return false;
    const QRect onRoot(widget->mapTo(root, QPoint(0, 0)), widget->size());
    return onRoot.intersects(root->rect());
}

QString nameOf(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// A name or description that carries markup: a screen reader would read out the tags.
bool holdsMarkup(const QString& text) {
    static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*[A-Za-z][^>]*>|&(amp|lt|gt|nbsp|quot);"));
    return tag.match(text).hasMatch();
}

QStringList markupFaults(QAccessibleInterface* face, const QString& where) {
    QStringList faults;
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description})
        if (const QString text = face->text(kind); holdsMarkup(text))
            faults << QStringLiteral("markup: %1: %2").arg(where, text);
    return faults;
}

// What is wrong with the names of the widgets shown under `root`.
QStringList nameFaults(QWidget* root) {
    QStringList faults;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!isShownIn(widget, root) || !widget->isEnabled() || isDecoration(widget))
            continue;
        const bool focusable = widget->focusPolicy() & Qt::TabFocus;
        const QString where = pathOf(widget, root);
        if (isMouseReactive(widget) && !focusable && !widget->focusProxy() && !isReachedByArrows(widget))
            faults << QStringLiteral("mouse only: ") + where;
        if ((focusable || isInformative(widget)) && nameOf(widget).isEmpty())
            faults << QStringLiteral("no name: ") + where;
        // Names are plain words, the widget's own and those of the items it paints.
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget)) {
            faults << markupFaults(face, where);
            if (!qobject_cast<QAbstractItemView*>(widget))
                for (int i = 0; i < std::min(face->childCount(), 200); ++i)
                    if (QAccessibleInterface* item = face->child(i); item && !item->object())
                        faults << markupFaults(item, QStringLiteral("%1 item %2").arg(where).arg(i));
        }
        // A chart says what it sums up before its items are walked one by one.
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            face && face->role() == QAccessible::Chart && face->text(QAccessible::Description).trimmed().isEmpty())
            faults << QStringLiteral("no summary: ") + where;
        // The rows of a list are told by name too.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
            for (int i = 0; face && i < std::min(face->childCount(), 200); ++i) {
                QAccessibleInterface* item = face->child(i);
                if (item && item->role() != QAccessible::ColumnHeader && item->role() != QAccessible::RowHeader &&
                    item->text(QAccessible::Name).trimmed().isEmpty())
                    faults << QStringLiteral("no name: %1 row %2").arg(where).arg(i);
                if (item)
                    faults << markupFaults(item, QStringLiteral("%1 row %2").arg(where).arg(i));
            }
        }
    }
    return faults;
}

// --- roles, states and actions ---

void settle(int rounds = 6) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}


QAccessibleInterface* faceOf(QWidget* widget) {
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

// The widget of the same object name as the one pressed, on a screen that may have been rebuilt since.
QWidget* again(QWidget* root, const QPointer<QWidget>& widget, const QString& name) {
    if (widget && widget->isVisible())
        return widget;
    if (name.isEmpty())
        return nullptr;
    for (QWidget* candidate : root->findChildren<QWidget*>(name))
        if (candidate->isVisible())
            return candidate;
    return nullptr;
}

void pressByAction(QWidget* widget) {
    if (QAccessibleInterface* face = faceOf(widget);
        face && face->actionInterface() && !face->actionInterface()->actionNames().isEmpty())
        face->actionInterface()->doAction(face->actionInterface()->actionNames().constFirst());
    settle();
}

// What a press changes may be written first (a preference): the screen shows it a few turns later.
bool eventually(const std::function<bool()>& shown) {
    return QTest::qWaitFor(shown, 2000);
}

void pressByEnter(QWidget* widget) {
    QApplication::setActiveWindow(widget->window());
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
}

// Closes what a press opened over the screen (a confirmation), as its Cancel would, or as its main
// button would.
void closeNewDialogs(const QList<QWidget*>& before, bool accept = false) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible() && !before.contains(top))
            accept ? dialog->accept() : dialog->reject();
    settle();
}

bool readsSelected(QWidget* widget) {
    QAccessibleInterface* face = faceOf(widget);
    return face && face->state().selected;
}

std::optional<bool> readsChecked(QWidget* widget) {
    QAccessibleInterface* face = faceOf(widget);
    if (!face || !face->state().checkable)
        return std::nullopt;
    return bool(face->state().checked);
}

// A control of the keyboard reads as what it is and can be pressed by a screen reader; a tab, card or
// section of a group reads as selected when it is the chosen one, exactly one per group; the press of
// a screen reader does what Enter does: selects, toggles, or clicks as Enter does.
QStringList roleAndActionFaults(QWidget* root) {
    QStringList faults;
    QList<QPointer<QWidget>> controls;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (isShownIn(widget, root) && widget->isEnabled() && !isDecoration(widget) &&
            (widget->focusPolicy() & Qt::TabFocus || isReachedByArrows(widget)))
            controls << widget;
    QHash<QObject*, QList<QPointer<QWidget>>> groups;
    for (const QPointer<QWidget>& widget : std::as_const(controls)) {
        QAccessibleInterface* face = faceOf(widget);
        if (!face)
            continue;
        const QString where = pathOf(widget, root);
        const QAccessible::Role role = face->role();
        if (role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane)
            faults << QStringLiteral("no role: ") + where;
        if (isMouseReactive(widget) && (!face->actionInterface() || face->actionInterface()->actionNames().isEmpty()))
            faults << QStringLiteral("no action: ") + where;
        const bool item = role == QAccessible::PageTab || role == QAccessible::RadioButton;
        if (item && !face->state().selectable)
            faults << QStringLiteral("not selectable: ") + where;
        if (face->state().selectable && face->parent())
            groups[face->parent()->object()] << widget;
    }
    for (const QList<QPointer<QWidget>>& group : std::as_const(groups)) {
        // A press in another group may have changed the screen (a tab) and hidden this one.
        if (group.size() < 2 || !group.first() || !isShownIn(group.first(), root))
            continue;
        const QString where = pathOf(group.first(), root);
        QList<QWidget*> selected, others;
        for (const QPointer<QWidget>& item : group)
            if (item)
                (readsSelected(item) ? selected : others) << item;
        if (selected.size() != 1) {
            faults << QStringLiteral("%1 of %2 read as selected: ").arg(selected.size()).arg(group.size()) + where;
            continue;
        }
        const QString chosenName = selected.first()->objectName();
        QWidget* other = nullptr;
        for (QWidget* candidate : others)
            if (!other && !candidate->objectName().isEmpty())
                other = candidate;
        if (chosenName.isEmpty() || !other)
            continue;
        const QString otherName = other->objectName();
        const QString otherWhere = pathOf(other, root);
        const QPointer<QWidget> pressed(other); // the press may rebuild the screen
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        pressByAction(other);
        closeNewDialogs(before, true);
        if (!eventually([&] {
                QWidget* now = again(root, pressed, otherName);
                return now && readsSelected(now);
            }))
            faults << QStringLiteral("the press does not select: ") + otherWhere;
        if (QWidget* first = again(root, nullptr, chosenName)) {
            // Going back may ask first (another storage mode): the answer is yes.
            const QList<QWidget*> shown = QApplication::topLevelWidgets();
            pressByEnter(first);
            closeNewDialogs(shown, true);
            if (!eventually([&] {
                    QWidget* now = again(root, nullptr, chosenName);
                    return now && readsSelected(now);
                }))
                faults << QStringLiteral("Enter does not select: ") + where;
        }
    }
    for (const QPointer<QWidget>& widget : std::as_const(controls)) {
        if (!widget || !widget->isVisible() || widget->objectName().isEmpty())
            continue;
        QAccessibleInterface* face = faceOf(widget);
        const QString name = widget->objectName();
        const QString where = pathOf(widget, root);
        if (face && face->state().checkable && !face->state().selectable) {
            // A switch: the press toggles it, and Enter toggles it back.
            const std::optional<bool> before = readsChecked(widget);
            pressByAction(widget);
            QWidget* now = nullptr;
            if (!eventually([&] {
                    now = again(root, widget, name);
                    return now && readsChecked(now) != before;
                })) {
                faults << QStringLiteral("the press does not toggle: ") + where;
                continue;
            }
            pressByEnter(now);
            if (!eventually([&] {
                    QWidget* back = again(root, nullptr, name);
                    return back && readsChecked(back) == before;
                }))
                faults << QStringLiteral("Enter does not do what the press did: ") + where;
            continue;
        }
        // A control of our own that is pressed as a whole (a row of the settings): the press and Enter
        // click it once each.
        if (qobject_cast<QAbstractButton*>(widget) || !isMouseReactive(widget) ||
            widget->metaObject()->indexOfSignal("clicked()") < 0)
            continue;
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        QSignalSpy clicked(widget.data(), SIGNAL(clicked()));
        pressByAction(widget);
        closeNewDialogs(before);
        const qsizetype byAction = clicked.size();
        if (widget)
            pressByEnter(widget);
        closeNewDialogs(before);
        if (byAction != 1 || clicked.size() != 2)
            faults << QStringLiteral("the press (%1) and Enter (%2) differ: ").arg(byAction).arg(clicked.size() - byAction) +
                          where;
    }
    return faults;
}

// --- reach: what Tab reaches and shows, what a row's actions do, what a hidden screen says ---

// Closes whatever a press opened over the screen (a menu, a dialog).
void closeNewWindows(const QList<QWidget*>& before) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !before.contains(top)) {
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialog->reject();
            else
                top->hide();
        }
    settle();
}

int newWindowsShown(const QList<QWidget*>& before) {
    int shown = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        shown += top->isVisible() && !before.contains(top);
    return shown;
}

// From `start`, Tab goes round the window: every control shown that takes the focus is reached, and
// each one reached is scrolled into view; so are the widgets named in `mustReach`, whether or not they
// take the focus today (a part below the fold that the mouse reaches and the keyboard does not).
QStringList reachFaults(QWidget* root, QWidget* start, const QStringList& mustReach = {}) {
    QStringList faults;
    QApplication::setActiveWindow(root->window());
    start->setFocus(Qt::TabFocusReason);
    settle();
    QList<QWidget*> reached;
    for (int step = 0; step < 300; ++step) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || (step > 0 && focused == start) || reached.contains(focused))
            break;
        reached << focused;
        if (root->isAncestorOf(focused) && focused->visibleRegion().isEmpty())
            faults << QStringLiteral("focused out of view: ") + pathOf(focused, root);
        QTest::keyClick(focused, Qt::Key_Tab);
        settle(2);
    }
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            !widget->focusProxy() && !isDecoration(widget) && !isReachedByArrows(widget) &&
            !reached.contains(widget))
            faults << QStringLiteral("Tab never reaches: ") + pathOf(widget, root);
    for (const QString& name : mustReach) {
        QWidget* shown = nullptr;
        for (QWidget* widget : root->findChildren<QWidget*>(name))
            shown = widget->isVisible() ? widget : shown;
        if (!shown)
            faults << QStringLiteral("not shown: ") + name;
        else if (!reached.contains(shown))
            faults << QStringLiteral("Tab never reaches: ") + pathOf(shown, root);
    }
    return faults;
}

// A row of a list that the keyboard stops at has the actions its keys have: the first of them opens
// what Enter opens on it.
QStringList rowActionFaults(QWidget* root) {
    QStringList faults;
    for (auto* view : root->findChildren<QAbstractItemView*>()) {
        QAccessibleInterface* list = isShownIn(view, root) ? faceOf(view) : nullptr;
        for (int i = 0; list && i < std::min(list->childCount(), 50); ++i) {
            QAccessibleInterface* row = list->child(i);
            if (!row || !row->state().focusable)
                continue;
            const QString where = QStringLiteral("%1 row %2").arg(pathOf(view, root)).arg(i);
            QStringList actions = row->actionInterface() ? row->actionInterface()->actionNames() : QStringList();
            actions.removeAll(QAccessibleActionInterface::setFocusAction());
            actions.removeAll(QAccessibleActionInterface::toggleAction());
            if (actions.isEmpty()) {
                faults << QStringLiteral("no action of its keys: ") + where;
                break;
            }
            const QString enterAction = actions.contains(QAccessibleActionInterface::showMenuAction())
                                            ? QAccessibleActionInterface::showMenuAction()
                                            : QAccessibleActionInterface::pressAction();
            if (!actions.contains(enterAction))
                continue; // Enter does nothing on it (a rule of the user's own: Delete only)
            QList<QWidget*> before = QApplication::topLevelWidgets();
            QApplication::setActiveWindow(view->window());
            view->setFocus(Qt::TabFocusReason);
            view->setCurrentIndex(view->model()->index(i, 0, view->rootIndex()));
            QTest::keyClick(view, Qt::Key_Return);
            settle();
            const int byEnter = newWindowsShown(before);
            closeNewWindows(before);
            before = QApplication::topLevelWidgets();
            if (QAccessibleInterface* again = faceOf(view) ? faceOf(view)->child(i) : nullptr;
                again && again->actionInterface())
                again->actionInterface()->doAction(enterAction);
            settle();
            const int byAction = newWindowsShown(before);
            closeNewWindows(before);
            if (byEnter != byAction || byEnter == 0)
                faults << QStringLiteral("the action (%1 shown) and Enter (%2 shown) differ: ")
                              .arg(byAction)
                              .arg(byEnter) +
                              where;
            break; // one row of each list tells
        }
    }
    return faults;
}

// Nothing of a part that is not shown reads as shown: its rows and drawn items are hidden with it.
QStringList ghostFaults(QWidget* root) {
    QStringList faults;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // (A drop-down's own list is Qt's, and read through its drop-down.)
        if (widget->isVisible() || widget->window()->windowType() == Qt::Popup)
            continue;
        QAccessibleInterface* face = faceOf(widget);
        for (int i = 0; face && i < std::min(face->childCount(), 50); ++i)
            if (QAccessibleInterface* child = face->child(i); child && !child->object() && !child->state().invisible) {
                faults << QStringLiteral("reads as shown while hidden: %1 item %2").arg(pathOf(widget, root)).arg(i);
                break;
            }
    }
    return faults;
}

// A screen's title reads as a heading: the way in of a screen reader's list of headings.
QStringList headingFaults(QWidget* root) {
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (QAccessibleInterface* face = isShownIn(widget, root) ? faceOf(widget) : nullptr;
            face && face->role() == QAccessible::Heading && !face->text(QAccessible::Name).trimmed().isEmpty())
            return {};
    return {QStringLiteral("no heading: the screen's title is no heading")};
}

// Each widget that takes the focus while `act` runs (even for a moment) has a name to be heard by.
QStringList unnamedFocusFaults(QWidget* root, const std::function<void()>& act) {
    QStringList faults;
    const QMetaObject::Connection seen =
        QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
            if (now && nameOf(now).isEmpty())
                faults << QStringLiteral("focused without a name: ") + pathOf(now, root);
        });
    act();
    settle();
    QObject::disconnect(seen);
    return faults;
}

// Everything wrong with the widgets shown under `root`.
QStringList faultsUnder(QWidget* root) {
    return nameFaults(root) + roleAndActionFaults(root);
}

AppTheme themeOf(bool dark) {
    return ThemeService::buildTheme(DesktopThemePlatform::windows, dark ? Brightness::dark : Brightness::light);
}


void show(QWidget* view, QSize size = {1200, 800}) {
    view->resize(size);
    view->show();
    settle();
}

// A screen and how to walk each of its states.
struct ScreenCase {
    const char* name;
    std::function<QStringList()> walk;
};

QStringList walkAuth() {
    struct Fakes {
        CloudStack stack;
        std::shared_ptr<SupabaseService> supabase = std::make_shared<SupabaseService>(
            stack.cloud, stack.clock, stack.clock, [](const QUrl&) { return false; });
        AnalyticsService analytics{std::make_shared<RecordingAnalyticsClient>(), stack.clock};
    } fakes;
    AuthController::Dependencies deps;
    deps.supabase = fakes.supabase;
    deps.refresh = std::make_shared<DashboardRefreshNotifier>();
    deps.analytics = &fakes.analytics;
    deps.prepareRepositoryReset = [] { return AuthController::RepositoryResetStep(); };
    deps.toast = [](AppToastVariant, const QString&, auto) {};
    AuthView view(std::move(deps));
    ThemeApplier::applyTo(&view, themeOf(false));
    show(&view);
    QStringList faults = faultsUnder(&view) + headingFaults(&view);
    // The registering mode adds the agreement line.
    if (auto* toggle = view.findChild<QAbstractButton*>(QStringLiteral("toggleSignInButton"))) {
        toggle->click();
        settle();
        faults += faultsUnder(&view);
    }
    return faults;
}

QStringList walkOnboarding() {
    auto clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 8, 0));
    AnalyticsService analytics{std::make_shared<RecordingAnalyticsClient>(), clock};
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    auto userPreferences = std::make_shared<UserPreferencesService>(
        std::make_shared<FakeUserPreferencesRemote>(), clock, [] { return QStringLiteral("UTC"); });
    OnboardingController::Dependencies deps;
    deps.analytics = &analytics;
    deps.locale = std::make_shared<LocaleStateNotifier>(std::make_shared<FakeLocaleSource>(), store, userPreferences);
    deps.consent = std::make_shared<AnalyticsConsentNotifier>(store, nullptr);
    deps.currentUserId = [] { return std::nullopt; };
    deps.userPreferences = userPreferences;
    deps.applyStorageMode = [](DataStoragePreference) -> QCoro::Task<void> { co_return; };
    deps.onboardingCompleted = std::make_shared<OnboardingCompletedNotifier>(store, userPreferences);
    OnboardingView view(std::move(deps), OnboardingView::TimePicker(
                                             [](QWidget*, QTime, const QString&, const QLocale&, auto) {}));
    ThemeApplier::applyTo(&view, themeOf(false));
    show(&view, {1000, 720});
    QStringList faults;
    for (int page = 0; page < 5; ++page) {
        view.finishAnimations();
        settle();
        for (const QString& fault : faultsUnder(&view))
            faults << QStringLiteral("page %1: ").arg(page) + fault;
        if (auto* next = view.findChild<QAbstractButton*>(QStringLiteral("onboarding.next")); next && next->isVisible())
            next->click();
    }
    return faults;
}

QStringList walkShell() {
    RecordingShellServices services;
    awaitTask(services.tourCompleted->completeTour());
    // The dashboard section is the real one, over a day with apps in its top list.
    CategoriesFixture data;
    DashboardView view(new DashboardShellController(services.dependencies()));
    view.setSectionFactory([&data](int index, bool isDark, DesktopThemePlatform platform, QWidget* parent) -> QWidget* {
        if (index == DashboardShellController::kDashboard)
            return new DashboardPanel(data.context(), isDark, platform, parent);
        return nullptr;
    });
    ThemeApplier::applyTo(&view, themeOf(false));
    view.setTheme(themeOf(false));
    view.resize(1280, 720);
    // What a screen reader hears while the window starts, names kept back as the app keeps them:
    // nothing named twice in the same words, and no widget named before it has shown.
    auto reader = std::make_unique<AccessibilityHeard>();
    auto quiet = std::make_unique<UnshownNamesQuiet>();
    view.show();
    // The first frame's work: its last step rebuilds the days' totals, today last.
    const bool started = QTest::qWaitFor([&services] {
        return services.calls.filter(QStringLiteral("rebuild ")).size() == DashboardShellController::kRebuiltDays;
    });
    if (!started)
        return {QStringLiteral("the shell's start-up work never ran: ") + services.calls.join(QStringLiteral(", "))};
    data.settle();
    settle();
    QStringList faults = faultsUnder(&view);
    for (const QString& told : reader->repeated())
        faults << QStringLiteral("at the start, named again in the same words: ") + told;
    for (const AccessibilityHeard::Event& told : reader->ofHidden(QAccessible::NameChanged))
        faults << QStringLiteral("at the start, named while not shown: ") + told.className + QStringLiteral(": ") + told.name;
    quiet.reset();
    reader.reset();
    auto* rail = view.findChild<SidebarActivityRail*>();
    if (!rail)
        return faults << QStringLiteral("no rail");
    // At the window's first size Tab reaches all of the dashboard, each control scrolled into view:
    // the top lists below the fold too.
    if (QWidget* first = view.findChild<QWidget*>(QStringLiteral("sidebar-item-0")))
        for (const QString& fault :
             reachFaults(&view, first, {QStringLiteral("top-apps-list"), QStringLiteral("top-websites-list")}))
            faults << QStringLiteral("at 1280x720: ") + fault;
    // The current section reads as selected, and a change of section is heard as one.
    const auto entry = [&view](int index) {
        return view.findChild<QWidget*>(QStringLiteral("sidebar-item-%1").arg(index));
    };
    // A section chosen by the keyboard: its screen, built anew, never puts the focus on a filler.
    for (const int index : {1, 2, 0})
        if (QWidget* item = entry(index))
            faults += unnamedFocusFaults(&view, [item] {
                pressByEnter(item);
                settle(20);
            });
    if (!readsSelected(entry(rail->selectedIndex())))
        faults << QStringLiteral("the current section does not read as selected");
    const int next = rail->selectedIndex() == 1 ? 0 : 1;
    AccessibilityEvents heard;
    pressByAction(entry(next));
    if (rail->selectedIndex() != next || !readsSelected(entry(next)))
        faults << QStringLiteral("the press of a section does not select it");
    bool told = false;
    for (const auto& event : heard.of(entry(next), QAccessible::StateChanged))
        told = told || event.changed.selected;
    if (!told)
        faults << QStringLiteral("a change of section is not heard");
    return faults;
}

QStringList walkSettings() {
    SettingsScreensGraph graph;
    graph.cloud.signIn(QStringLiteral("ada@example.com"));
    SettingsView view(*graph.container, false);
    show(&view, {1100, 760});
    while (view.isBuilding())
        settle(1);
    // The whole page, not only what the window shows of it.
    view.resize(1100, 2400);
    settle();
    return faultsUnder(&view) + headingFaults(&view);
}

QStringList walkPreferences() {
    SettingsScreensGraph graph;
    graph.preferences->setBool("has_completed_tour_preferences", true);
    PreferencesView view(*graph.container, false);
    show(&view, {1100, 4000});
    while (view.isBuilding())
        settle(1);
    QStringList faults = faultsUnder(&view) + headingFaults(&view);
    // Built anew (a theme, a language) under the keyboard: the focus never rests on a filler meanwhile.
    QWidget* control = nullptr;
    for (QWidget* widget : view.findChildren<QWidget*>())
        if (!control && isShownIn(widget, &view) && (widget->focusPolicy() & Qt::TabFocus) && !nameOf(widget).isEmpty() &&
            !widget->objectName().isEmpty())
            control = widget;
    if (control) {
        QApplication::setActiveWindow(&view);
        control->setFocus(Qt::TabFocusReason);
        settle();
        faults += unnamedFocusFaults(&view, [&view] {
            view.rebuildNow();
            while (view.isBuilding())
                settle(1);
        });
    }
    return faults;
}

QStringList walkIntegrations() {
    IntegrationsGraph graph;
    graph.preferences->setBool("has_completed_tour_integrations", true);
    IntegrationsView view(*graph.container, graph.hooks(), false);
    show(&view, {1100, 2400});
    while (view.isBuilding())
        settle(1);
    return faultsUnder(&view) + headingFaults(&view);
}

// The dialogs the settings screens open, each walked as a screen of its own.
QStringList walkSettingsDialogs() {
    SettingsScreensGraph graph;
    QStringList faults;
    for (const auto kind : {ExclusionListController::Kind::applications, ExclusionListController::Kind::domains}) {
        ExclusionListDialog dialog(*graph.container, kind, QStringLiteral("Excluded"));
        show(&dialog, dialog.size());
        QApplication::setActiveWindow(&dialog);
        settle();
        if (dialog.findChildren<QAbstractButton*>().size() < 3)
            faults << QStringLiteral("the exclusion dialog shows no entries");
        faults += faultsUnder(&dialog);
    }
    {
        FeedbackPanel panel(*graph.container);
        show(&panel, panel.sizeHint().expandedTo(QSize(520, 480)));
        faults += faultsUnder(&panel);
    }
    return faults;
}

QStringList walkConnectDialogs() {
    IntegrationsGraph graph;
    graph.preferences->setBool("has_completed_tour_integrations", true);
    IntegrationsView view(*graph.container, graph.hooks(), false);
    show(&view, {1100, 900});
    while (view.isBuilding())
        settle(1);
    QStringList faults;
    for (const TokenTileKind& kind : tokenTileKinds()) {
        QPointer<QWidget> dialog = view.openConnectDialog(kind.tile);
        settle();
        if (!dialog)
            continue;
        faults += faultsUnder(dialog);
        dialog->close();
        settle();
    }
    return faults;
}

QStringList walkCategories() {
    CategoriesFixture data;
    awaitTask(data.container->read(categoriesTourCompletedProvider.notifier())->completeTour());
    CategoriesView view(data.context(), false, DesktopThemePlatform::windows);
    ThemeApplier::applyTo(&view, themeOf(false));
    show(&view, {1200, 900});
    data.settle();
    QStringList faults;
    PillTabBar* tabs = view.tabBar();
    for (int tab = 0; tab < 4; ++tab) {
        tabs->setCurrentIndex(tab);
        data.settle();
        settle();
        for (const QString& fault : faultsUnder(&view))
            faults << QStringLiteral("tab %1: ").arg(tab) + fault;
        // The rows' actions, and the tabs left behind.
        for (const QString& fault : rowActionFaults(&view) + ghostFaults(&view) + headingFaults(&view))
            faults << QStringLiteral("tab %1: ").arg(tab) + fault;
    }
    // Left for another section, the screen reads as shown nowhere.
    view.hide();
    settle();
    for (const QString& fault : ghostFaults(&view))
        faults << QStringLiteral("left: ") + fault;
    return faults;
}

QStringList walkCalendar() {
    CalendarGraph calendar{DateTime::local(2026, 3, 2, 10, 15)};
    calendar.scheduled(QStringLiteral("Write report"), DateTime::local(2026, 3, 2, 9), DateTime::local(2026, 3, 2, 11));
    awaitTask(calendar.service->createTask(QStringLiteral("Read the paper")));
    auto view = shownCalendar(calendar);
    return faultsUnder(view.get()) + headingFaults(view.get());
}

QStringList walkDashboard() {
    CategoriesFixture data;
    DashboardPanel panel(data.context(), false, DesktopThemePlatform::windows);
    ThemeApplier::applyTo(&panel, themeOf(false));
    show(&panel, {1280, 1400});
    data.settle();
    settle();
    return faultsUnder(&panel) + headingFaults(&panel);
}

// The panel a session of the timeline opens, with its category picker shown.
QStringList walkSessionPanel() {
    CategoriesFixture data;
    QWidget window;
    ThemeApplier::applyTo(&window, themeOf(false));
    show(&window, {960, 720});
    auto* controller = new SessionDetailController(
        AppSession({.appName = QStringLiteral("Code"), .durationSeconds = 60}), data.context());
    QPointer<SessionDetailPanel> panel = SessionDetailPanel::open(controller, themeOf(false), &window);
    data.settle();
    settle();
    if (!panel)
        return {QStringLiteral("the panel did not open")};
    QStringList faults = faultsUnder(panel);
    if (auto* picker = panel->findChild<QWidget*>(SessionDetailPanel::kPickerKey); !picker || !picker->isVisible())
        faults << QStringLiteral("the category picker is not shown");
    return faults;
}

QStringList walkReports() {
    ShownReports screen;
    screen.tourCompleted = true;
    ReportsView& view = *screen.view;
    ThemeApplier::applyTo(&view, themeOf(false));
    show(&view, {1180, 2400});
    if (!screen.load())
        return {QStringLiteral("the report's sections never showed")};
    settle();
    return faultsUnder(&view) + headingFaults(&view);
}

const ScreenCase kScreens[] = {
    {"sign-in", walkAuth},
    {"onboarding", walkOnboarding},
    {"shell", walkShell},
    {"settings", walkSettings},
    {"preferences", walkPreferences},
    {"integrations", walkIntegrations},
    {"settings dialogs", walkSettingsDialogs},
    {"connect dialogs", walkConnectDialogs},
    {"categories", walkCategories},
    {"calendar", walkCalendar},
    {"dashboard", walkDashboard},
    {"session panel", walkSessionPanel},
    {"reports", walkReports},
};

class AccessibilityWalk : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(AccessibilityWalk, EveryItemIsToldWhatItIsAndEveryControlWorksByKeyAndByItsAction) {
    const ScreenCase& screen = GetParam();
    const QStringList faults = screen.walk();
    EXPECT_TRUE(faults.isEmpty()) << screen.name << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, AccessibilityWalk, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QLatin1Char('-'));
                             name.remove(QLatin1Char(' '));
                             return name.toStdString();
                         });

} // namespace

} // namespace accessibility_walk_test
