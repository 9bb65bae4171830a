/*
 * Draws the integrations page from the controller's tile models and hands each press back to it. A
 * build asks for the sections once, makes the connected block at once and queues the available
 * services and the closing row through addBlockLater. Every tile goes through buildTile, which
 * picks its control from the model, and press or a dialog opener takes over when it is clicked. No
 * connection state is held here: the controller's changed signal schedules a new build, and that
 * replaces the tiles. Work that runs later must therefore check that its widgets still exist.
 */
#include "views/integrations_view.h"

#include "controllers/integrations/token_tiles.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/theme_applier.h"
#include "views/integration_dialogs.h"
#include "widgets/accessible_control.h"
#include "widgets/circular_spinner.h"
#include "widgets/settings_row.h"
#include "widgets/settings_section.h"
#include "widgets/tinted_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kIntegrationsViewTag = QStringLiteral("IntegrationsView");

// The text is fixed to plain, so a title or status that contains markup characters shows as
// written and not as rich text. The label has no parent until a layout takes it.
QLabel* textLine(const QString& text, const QString& style) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// There is no default case, so a compiler can warn when a new tile lacks an icon. Gmail breaks out
// to the final return, which also answers for a value outside the enumeration.
QString integrationTileIcon(IntegrationTile tile) {
    switch (tile) {
    case IntegrationTile::googleCalendar:
    case IntegrationTile::appleCalendar:
        return QStringLiteral("calendar");
    case IntegrationTile::outlookCalendar:
        return QStringLiteral("event");
    case IntegrationTile::trello:
        return QStringLiteral("view_kanban");
    case IntegrationTile::github:
        return QStringLiteral("code");
    case IntegrationTile::asana:
        return QStringLiteral("task_alt");
    case IntegrationTile::monday:
        return QStringLiteral("view_list");
    case IntegrationTile::jira:
        return QStringLiteral("bug");
    case IntegrationTile::linear:
        return QStringLiteral("timeline");
    case IntegrationTile::todoist:
        return QStringLiteral("checklist");
    case IntegrationTile::notion:
        return QStringLiteral("article");
    case IntegrationTile::slack:
        return QStringLiteral("forum");
    case IntegrationTile::teams:
        return QStringLiteral("groups");
    case IntegrationTile::gmail:
        break;
    }
    return QStringLiteral("mail");
}

// The order matters: the device code hook must be in place before the hooks are moved into the
// controller, and the controller must exist before rebuildNow, because buildContent reads the
// sections from it.
IntegrationsView::IntegrationsView(ProviderContainer& container, IntegrationsHooks hooks, bool isDark,
                                   QWidget* parent)
    : SettingsPage(isDark, parent), m_controller(nullptr) {
    setObjectName(QStringLiteral("integrations-view"));
    // The device code shows over this page; without it (the page left) the sign-in gets no token.
    if (!hooks.askDeviceCode) {
        const QPointer<IntegrationsView> self(this);
        // The captured hooks are copied before the assignment takes effect, so the copy's own
        // askDeviceCode is still empty and the function does not contain itself. If the page is
        // gone, self yields a null parent.
        hooks.askDeviceCode = [self, hooks](PendingAuthorization pending) {
            return GithubDeviceCodeDialog::ask(std::move(pending), hooks, QPointer<QWidget>(self.data()));
        };
    }
    m_controller = new IntegrationsController(container, std::move(hooks), this);
    connect(m_controller, &IntegrationsController::changed, this, &IntegrationsView::scheduleRebuild);
    rebuildNow();
}

IntegrationsView::~IntegrationsView() = default;

QString IntegrationsView::title() const {
    return t()->integrations.title();
}

QString IntegrationsView::subtitle() const {
    return t()->integrations.subtitle();
}

// The later blocks run after this method may have returned, so they hold their own copy of the
// sections. The list of available services is thus the one read here, while each tile's model is
// read when its row is built.
void IntegrationsView::buildContent(QVBoxLayout* column) {
    const auto texts = t();
    const IntegrationSections sections = m_controller->sections();

    auto* connectedBlock = new QWidget;
    connectedBlock->setObjectName(IntegrationsController::kConnectedBlockKey);
    auto* connectedLayout = new QVBoxLayout(connectedBlock);
    connectedLayout->setContentsMargins(0, 0, 0, 0);
    connectedLayout->setSpacing(8);
    // The named block is added in either case. With nothing connected it holds the empty state in
    // place of the title and card.
    if (sections.connected.empty()) {
        connectedLayout->addWidget(buildEmptyState());
    } else {
        connectedLayout->addWidget(sectionTitle(texts->integrations.connected_section_title()));
        connectedLayout->addWidget(
            buildCard(sections.connected, QStringLiteral("connected-integrations-section")));
    }
    column->addWidget(connectedBlock);

    // This check also protects buildAvailableBlock, which takes the first element without testing
    // for an empty list.
    if (!sections.available.empty())
        addBlockLater(26, [this, sections] { return buildAvailableBlock(sections.available); });
    addBlockLater(26, [this] { return buildMorePlaceholder(); });
}

// Needs at least one tile. With four services available, the card starts with tile 0, and tiles 1,
// 2 and 3 are queued in that order, each adding its row to the same card.
QWidget* IntegrationsView::buildAvailableBlock(const std::vector<IntegrationTile>& available) {
    auto* block = new QWidget;
    block->setObjectName(IntegrationsController::kAvailableSectionKey);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionTitle(t()->integrations.available_section_title()));
    // The first tile with its card; each other tile on a later turn of a first visit (at once later).
    auto* card = buildCard({available.front()}, QStringLiteral("available-integrations-section"));
    layout->addWidget(card);
    // A new build can delete the card while rows are still queued for it. The pointer then turns
    // null and those rows are skipped.
    const QPointer<SettingsCard> later(card);
    for (std::size_t i = 1; i < available.size(); ++i)
        addBlockLater(0, [this, later, tile = available[i]]() -> QWidget* {
            if (later)
                later->addRow(buildTile(m_controller->tile(tile)));
            // The row has already gone into the card, so there is no widget to hand back for the
            // page's column.
            return nullptr;
        });
    return block;
}

QWidget* IntegrationsView::sectionTitle(const QString& text) {
    auto* label = textLine(text, QStringLiteral("font-size: 13px; font-weight: 700; padding-left: 4px;"));
    label->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    return label;
}

// Adds the rows in the order of the given tiles and asks the controller for each model at that
// moment. The key becomes the card's object name.
SettingsCard* IntegrationsView::buildCard(const std::vector<IntegrationTile>& tiles, const QString& key) {
    auto* card = new SettingsCard(isDark(), m_controller->cardPlatform());
    card->setObjectName(key);
    for (IntegrationTile tile : tiles)
        card->addRow(buildTile(m_controller->tile(tile)));
    return card;
}

// Chooses the trailing control first, then builds the row around it, and wraps the row in a column
// if the model has a sync target. The outermost widget gets model.key as its name in both shapes,
// so a tile is found the same way with or without a target.
QWidget* IntegrationsView::buildTile(const IntegrationTileModel& model) {
    using Control = IntegrationTileModel::Control;
    const QColor accent = palette().color(QPalette::Highlight);
    QWidget* trailing = nullptr;
    if (model.control == Control::busy) {
        auto* spinner = new CircularSpinner;
        spinner->setObjectName(tileControlWord(model.tile) + QStringLiteral("-busy"));
        spinner->setFixedSize(20, 20);
        spinner->setStrokeWidth(2);
        spinner->setColor(accent);
        trailing = spinner;
        if (model.cancellable) {
            // A sign-in in the browser can be given up here: the browser may never come back.
            auto* holder = new QWidget;
            auto* line = new QHBoxLayout(holder);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(10);
            line->addWidget(spinner);
            auto* cancel = new QPushButton(standardButtonLabel(QDialogButtonBox::Cancel));
            // This is the name the tile's ordinary button has in its other states, so a lookup by
            // name finds whichever of the two is shown.
            cancel->setObjectName(model.buttonKey);
            cancel->setAccessibleName(cancel->text() + QLatin1Char(' ') + model.title);
            cancel->setCursor(Qt::PointingHandCursor);
            cancel->setAutoDefault(false);
            cancel->setProperty(ThemeRole::property, QByteArray(ThemeRole::outlined));
            // The model is a reference that need not outlive this call, so the click handler keeps
            // its own copy of the tile.
            const IntegrationTile which = model.tile;
            connect(cancel, &QPushButton::clicked, this, [this, which] { m_controller->cancelSignIn(which); });
            line->addWidget(cancel);
            trailing = holder;
        } else {
            // The keyboard stays on the tile while it connects (its Connect is gone meanwhile), and a
            // screen reader says what is busy.
            spinner->setFocusPolicy(Qt::TabFocus);
            AccessibleRoles::setRole(spinner, QAccessible::ProgressBar);
            spinner->setAccessibleName(model.title);
        }
    } else {
        auto* button = new QPushButton(model.buttonLabel);
        button->setObjectName(model.buttonKey);
        // Every tile has its own "Connect": the name says which service it is for.
        button->setAccessibleName(model.buttonLabel + QLatin1Char(' ') + model.title);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        if (model.control == Control::disconnect)
            button->setProperty(ThemeRole::property, QByteArray(ThemeRole::outlined));
        button->setStyleSheet(QStringLiteral("QPushButton { font-weight: 700; }"));
        // The handler holds a copy of the model, so a press does what the button's label said when
        // it was drawn, even if the controller's state has moved on before the next build.
        connect(button, &QPushButton::clicked, this, [this, model] { press(model); });
        trailing = button;
    }

    auto* row = new SettingsRow(model.title, model.subtitle, trailing);
    row->titleLabel()->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700;"));
    auto* icon = new QLabel;
    icon->setPixmap(tintedIcon(integrationTileIcon(model.tile), 24, accent, devicePixelRatioF()));
    icon->setFixedSize(28, 28);
    row->setLeading(icon);
    if (!model.target) {
        row->setObjectName(model.key);
        return row;
    }

    // Trello and GitHub, connected: the two-way sync target below the tile's row.
    auto* tile = new QWidget;
    tile->setObjectName(model.key);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(row);
    auto* target = new QWidget;
    auto* line = new QHBoxLayout(target);
    line->setContentsMargins(58, 0, 16, 10);
    auto* status = textLine(model.target->status, QStringLiteral("font-size: 12px;"));
    status->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    // The stretch gives the status all the spare width, which keeps the button at the right edge
    // and leaves a long status room to wrap.
    line->addWidget(status, 1);
    auto* choose = new QPushButton(model.target->buttonLabel);
    choose->setObjectName(model.target->buttonKey);
    choose->setFlat(true);
    choose->setAutoDefault(false);
    choose->setCursor(Qt::PointingHandCursor);
    // The accent is written into the style as text, for example #0078d7 for red 0, green 120, blue
    // 215, so a new accent shows after the next build. The hover grey is mid-tone and mostly
    // transparent, which lets it show on light and dark cards alike.
    choose->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; padding: 4px 10px; }"
                       "QPushButton:hover { background: rgba(127,127,127,30); }")
            .arg(accent.name()));
    const IntegrationTile which = model.tile;
    connect(choose, &QPushButton::clicked, this, [this, which] { openSyncTargetDialog(which); });
    line->addWidget(choose);
    column->addWidget(target);
    return tile;
}

QWidget* IntegrationsView::buildEmptyState() {
    const auto texts = t();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("integrations-empty-state"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(8);
    // The icon is centred as a layout item, while the two texts below keep the full width for
    // wrapping and centre their own lines.
    layout->addWidget(mutedIcon(QStringLiteral("extension"), 40), 0, Qt::AlignHCenter);
    auto* heading = textLine(texts->integrations.empty_state_title(),
                             QStringLiteral("font-size: 16px; font-weight: 700;"));
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    auto* line = textLine(texts->integrations.empty_state_subtitle(), QStringLiteral("font-size: 13px;"));
    line->setAlignment(Qt::AlignHCenter);
    line->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    layout->addWidget(line);
    return box;
}

// What lies beyond the listed services: a quiet row that says more are coming.
QWidget* IntegrationsView::buildMorePlaceholder() {
    const auto texts = t();
    auto* card = new SettingsCard(isDark(), m_controller->cardPlatform());
    card->setObjectName(QStringLiteral("more-integrations-placeholder"));
    // Made without a trailing control, so the row offers nothing to press.
    auto* row = new SettingsRow(texts->integrations.more_integrations_title(),
                                texts->integrations.more_integrations_subtitle());
    QLabel* icon = mutedIcon(QStringLiteral("more_horiz"), 24);
    icon->setFixedSize(28, 28);
    row->setLeading(icon);
    card->addRow(row);
    return card;
}

// Accounts and pasted tokens need a dialog, so those presses open one. Disconnecting, and
// connecting Trello, GitHub or Apple Calendar, start a task on the controller instead. The Cancel
// button of a busy tile does not come through here; it calls cancelSignIn directly.
void IntegrationsView::press(const IntegrationTileModel& model) {
    using Control = IntegrationTileModel::Control;
    const QPointer<IntegrationsController> controller(m_controller);
    const IntegrationTile tile = model.tile;
    if (model.control == Control::manage) {
        openAccountsDialog(tile);
    } else if (model.control == Control::disconnect) {
        // A click handler cannot wait for the task, so it is started and left to run, with the tag
        // and message passed along for a failure. The page follows the result through the
        // controller's changed signal.
        fireAndForget(controller->disconnect(tile), kIntegrationsViewTag, QStringLiteral("Disconnecting failed"));
    } else if (model.control == Control::connect) {
        if (tile == IntegrationTile::trello)
            fireAndForget(controller->connectTrello(), kIntegrationsViewTag, QStringLiteral("Connecting Trello failed"));
        else if (tile == IntegrationTile::github)
            fireAndForget(controller->connectGithub(), kIntegrationsViewTag, QStringLiteral("Connecting GitHub failed"));
        else if (tile == IntegrationTile::appleCalendar)
            fireAndForget(controller->connectAppleCalendar(), kIntegrationsViewTag,
                          QStringLiteral("Connecting Apple Calendar failed"));
        else
            openConnectDialog(tile);
    }
}

// Returns at once, since open() does not wait for the dialog to close. The dialog deletes itself
// on closing, so a caller that keeps the pointer should hold it in a QPointer.
QDialog* IntegrationsView::openConnectDialog(IntegrationTile tile) {
    // A tile without a token form has no kind; it opens nothing and the caller gets null.
    const TokenTileKind* kind = tokenTileKind(tile);
    if (!kind)
        return nullptr;
    auto* dialog = new TokenConnectDialog(m_controller->container(), m_controller->hooks(), *kind, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QDialog* IntegrationsView::openAccountsDialog(IntegrationTile tile) {
    // The choice below treats whatever is not Gmail as Google Calendar, so other tiles must be
    // turned away first.
    if (tile != IntegrationTile::googleCalendar && tile != IntegrationTile::gmail)
        return nullptr;
    auto* dialog =
        new AccountsDialog(m_controller->container(), m_controller->hooks(),
                           tile == IntegrationTile::gmail ? AccountsDialogController::Kind::gmail
                                                          : AccountsDialogController::Kind::googleCalendar,
                           this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QDialog* IntegrationsView::openSyncTargetDialog(IntegrationTile tile) {
    // As with the accounts, the two-way choice below would take any other tile for GitHub without
    // this check.
    if (tile != IntegrationTile::trello && tile != IntegrationTile::github)
        return nullptr;
    auto* dialog = new SyncTargetDialog(m_controller->container(),
                                        tile == IntegrationTile::trello ? SyncTargetController::Kind::trello
                                                                        : SyncTargetController::Kind::github,
                                        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// The three tour methods pass straight on to the controller. The page keeps no tour state of its
// own, so a rebuild cannot lose any.
bool IntegrationsView::isTourDue() const {
    return m_controller->isTourDue();
}

std::vector<TourTarget> IntegrationsView::tourTargets() const {
    return IntegrationsController::tourTargets(isDark());
}

void IntegrationsView::completeTour() {
    m_controller->completeTour();
}
