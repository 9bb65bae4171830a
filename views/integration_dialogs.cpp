/*
 * Builds four modal dialogs: a form for connecting with tokens, a wait for a device code to be
 * confirmed, a picker for a sync target and a list of accounts. Three of them own a controller:
 * clicks go to it, and its changed signal makes the dialog draw the affected part again. The
 * device-code dialog has no controller and awaits the token of a pending authorization instead.
 * Slow work runs in coroutines started by fireAndForget, which hold the dialog by QPointer or are
 * started through a guarded controller, because a dialog can be closed before the work ends.
 */
#include "views/integration_dialogs.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/dialog_frame.h"
#include "ui/dialog_result.h"
#include "ui/dismissible_dialog.h"
#include "ui/theme_applier.h"
#include "widgets/circular_spinner.h"
#include "widgets/tinted_icon.h"
#include "widgets/toggle_switch.h"
#include "widgets/transparent_scroll_area.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kIntegrationDialogsTag = QStringLiteral("IntegrationsView");

// Base of the text labels here. Plain text keeps account names and error lines from being read as
// markup, and word wrap lets a long translation grow downwards where the caller fixes the width.
QLabel* label(const QString& text, const QString& style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

// The style sheet sets the size alone. The colour is left to the theme role, which is attached as
// a dynamic property.
QLabel* muted(const QString& text, int size, QWidget* parent) {
    auto* l = label(text, QStringLiteral("font-size: %1px;").arg(size), parent);
    l->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    return l;
}

QLabel* dialogTitle(const QString& text, QWidget* parent) {
    return label(text, QStringLiteral("font-size: 17px; font-weight: 700;"), parent);
}

QPushButton* flatButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    stylePlainDialogButton(button);
    return button;
}

// A text button with a small icon before its label, in the accent colour.
QPushButton* linkButton(const QString& text, const QString& icon, const QString& name, QWidget* parent) {
    auto* button = flatButton(text, name, parent);
    // The button has just been made, so colour and pixel ratio are taken from the parent. The 14
    // here must agree with the icon size below, or the picture is not shown at the size it was
    // drawn for.
    button->setIcon(QIcon(
        tintedIcon(icon, 14, parent->palette().color(QPalette::Highlight), parent->devicePixelRatioF())));
    button->setIconSize(QSize(14, 14));
    return button;
}

QPushButton* filledButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // With auto-default left on, Enter in a token field could click this button besides emitting
    // returnPressed, and the form would be submitted twice.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // AccountsDialog::rebuild swaps this style for a wider left padding while a sign-in runs and
    // then sets the same text again, so a change here has to be made there too.
    button->setStyleSheet(QStringLiteral("QPushButton { font-weight: 700; padding: 6px 14px; }"));
    return button;
}

// Installs the dialog's layout, so call it once per dialog and before adding content. The side
// margins add 48 pixels: content fixed at 400 gives a dialog 448 wide.
QVBoxLayout* dialogColumn(QDialog* dialog) {
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    fixDialogFrame(dialog);
    return layout;
}

// Closes the dialog after a successful submit. After a failed one it stays open with the typed
// values, and the message arrives separately through showError. The values are passed by copy,
// since the coroutine outlives the call that started it.
QCoro::Task<void> submitThenClose(QPointer<TokenConnectDialog> dialog, QStringList values) {
    if (!dialog)
        co_return;
    const bool connected = co_await dialog->controller()->submit(values);
    // Checked again after the wait: the user may have closed the dialog in the meantime.
    if (connected && dialog)
        dialog->accept();
}

} // namespace

// Borrows the wording from Qt: a temporary button box creates the standard button, and its text is
// read in whatever language Qt supplies. The mnemonic mark is removed, so "&Cancel" becomes
// "Cancel". Pass one button, not a combination of flags, because button() finds a single one.
QString standardButtonLabel(QDialogButtonBox::StandardButton which) {
    QDialogButtonBox box(which);
    return box.button(which)->text().remove(QLatin1Char('&'));
}

// --- token connect --------------------------------------------------------------------------------

TokenConnectDialog::TokenConnectDialog(ProviderContainer& container, const IntegrationsHooks& hooks,
                                       const TokenTileKind& kind, QWidget* parent)
    : DismissibleDialog(parent), m_controller(new TokenConnectController(container, hooks, kind, this)),
      m_error(nullptr) {
    // Prefix of the object names in this dialog. If it is "abc", the dialog is
    // "abc-connect-dialog", the error line "abc-connect-error" and the cancel button
    // "abc-dialog-cancel".
    const QString word = tileControlWord(kind.tile);
    setObjectName(word + QStringLiteral("-connect-dialog"));
    setWindowTitle(m_controller->title());
    setModal(true);
    auto* layout = dialogColumn(this);
    layout->addWidget(dialogTitle(m_controller->title(), this));

    auto* link =
        linkButton(m_controller->linkLabel(), QStringLiteral("open_in_new"), kind.linkControl(), this);
    connect(link, &QPushButton::clicked, this, [this] { m_controller->openLink(); });
    layout->addWidget(link, 0, Qt::AlignLeft);
    auto* help = muted(m_controller->help(), 12, this);
    // The same fixed width as the fields and the error line, so that the wrapped text lines up
    // with them and cannot widen the dialog.
    help->setFixedWidth(400);
    layout->addWidget(help);

    // Creates the inputs in the order of kind.fields and stores them in that order. The position
    // is the link between the two: submit sends the texts by position, without names.
    for (int i = 0; i < int(kind.fields.size()); ++i) {
        auto* field = new QLineEdit(this);
        field->setObjectName(m_controller->fieldKey(i));
        field->setPlaceholderText(m_controller->hint(i));
        // Named too: a screen reader does not read a placeholder as the field's name.
        field->setAccessibleName(m_controller->hint(i));
        field->setFixedWidth(400);
        if (kind.fields[size_t(i)].obscured) {
            // A secret: shown as dots and never offered to input helpers.
            field->setEchoMode(QLineEdit::Password);
            field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                       Qt::ImhNoAutoUppercase);
        }
        // Enter submits from whichever field has the focus; it does not move on to the next one.
        connect(field, &QLineEdit::returnPressed, this, &TokenConnectDialog::submit);
        m_fields.push_back(field);
        layout->addWidget(field);
    }

    // Starts empty and hidden, and is filled by showError when the controller reports a change.
    m_error = label(QString(), QStringLiteral("color: #d32f2f; font-size: 12px;"), this);
    m_error->setObjectName(word + QStringLiteral("-connect-error"));
    m_error->setFixedWidth(400);
    reserveErrorLine(m_error, 2);
    m_error->hide();
    layout->addWidget(m_error);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel =
        flatButton(standardButtonLabel(QDialogButtonBox::Cancel), word + QStringLiteral("-dialog-cancel"), this);
    auto* submitButton = filledButton(m_controller->connectLabel(), m_controller->connectKey(), this);
    actions->addWidget(cancel);
    actions->addWidget(submitButton);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(submitButton, &QPushButton::clicked, this, &TokenConnectDialog::submit);
    connect(m_controller, &TokenConnectController::changed, this, &TokenConnectDialog::showError);
    // A kind without fields is allowed for; front() on an empty vector would be undefined.
    if (!m_fields.empty())
        m_fields.front()->setFocus(); // what the user types or pastes goes into the first field
}

// Reads the fields at the moment of the click and passes the texts on as typed, in field order.
// Nothing is trimmed or checked for emptiness here, so that is up to the controller.
void TokenConnectDialog::submit() {
    QStringList values;
    for (QLineEdit* field : m_fields)
        values << field->text();
    fireAndForget(submitThenClose(QPointer<TokenConnectDialog>(this), values), kIntegrationDialogsTag,
                  QStringLiteral("Connecting failed"));
}

// Runs on each changed signal, also when there is no error. The missing error becomes an empty
// string, which clears an earlier message from the line and from the fields.
void TokenConnectDialog::showError() {
    const QString error = m_controller->errorLine().value_or(QString());
    showFieldError(m_error, error, {});
    // The error is not tied to one field, so all of them carry it as their description for screen
    // readers. The comparison leaves a field alone when a change brings no new message.
    for (QLineEdit* field : m_fields)
        if (field->accessibleDescription() != error)
            field->setAccessibleDescription(error);
}

// --- GitHub device code ------------------------------------------------------------------------------

GithubDeviceCodeDialog::GithubDeviceCodeDialog(PendingAuthorization pending, const IntegrationsHooks& hooks,
                                               QWidget* parent)
    : QDialog(parent), m_pending(std::move(pending)) {
    // The texts come from the hooks given by the caller, not from t() as in the sync target
    // dialog.
    const auto texts = hooks.texts();
    setObjectName(QStringLiteral("github-device-code-dialog"));
    setWindowTitle(texts->integrations.github_connect_dialog_title());
    setModal(true);
    auto* layout = dialogColumn(this);
    layout->addWidget(dialogTitle(texts->integrations.github_connect_dialog_title(), this));
    auto* help = muted(texts->integrations.github_device_code_help(), 13, this);
    help->setFixedWidth(380);
    layout->addWidget(help);

    // An authorization may come without a code; the label is then empty.
    const QString userCode = m_pending.userCode.value_or(QString());
    auto* codeRow = new QHBoxLayout;
    auto* code = new QLabel(userCode, this);
    code->setObjectName(QStringLiteral("github-device-code"));
    code->setTextFormat(Qt::PlainText);
    // The code can also be selected and copied by hand, with the mouse or from the keyboard,
    // without the button beside it.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(28);
    mono.setBold(true);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    code->setFont(mono);
    auto* copy = new QToolButton(this);
    copy->setObjectName(QStringLiteral("github-copy-code"));
    copy->setToolTip(texts->integrations.github_device_copy_tooltip());
    // The button shows just an icon, so a screen reader has no label to read unless a name is set.
    copy->setAccessibleName(copy->toolTip());
    copy->setAutoRaise(true);
    copy->setIcon(QIcon(tintedIcon(QStringLiteral("content_copy"), 20, palette().color(QPalette::Highlight),
                                   devicePixelRatioF())));
    // Holds its own copy of the code, so it does not depend on m_pending.
    connect(copy, &QToolButton::clicked, this, [userCode] {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(userCode);
    });
    codeRow->addWidget(code);
    codeRow->addWidget(copy);
    codeRow->addStretch(1);
    layout->addLayout(codeRow);

    auto* open = linkButton(texts->integrations.github_device_open_button(), QStringLiteral("open_in_new"),
                            QStringLiteral("github-open-device-page"), this);
    // Copied for the handler below, which also copies hooks: that is a reference parameter and may
    // be gone by the time of a click.
    const QUrl address = m_pending.address;
    connect(open, &QPushButton::clicked, this, [hooks, address] { hooks.open(address); });
    layout->addWidget(open, 0, Qt::AlignLeft);

    auto* waiting = new QHBoxLayout;
    // The spinner shows that the dialog is waiting, not how far it has come. It stays until the
    // dialog closes.
    auto* spinner = new CircularSpinner(this);
    spinner->setFixedSize(16, 16);
    spinner->setStrokeWidth(2);
    spinner->setColor(palette().color(QPalette::Highlight));
    waiting->addWidget(spinner);
    waiting->addWidget(muted(texts->integrations.github_device_waiting(), 13, this), 1);
    layout->addLayout(waiting);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel =
        flatButton(standardButtonLabel(QDialogButtonBox::Cancel), QStringLiteral("github-device-cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &GithubDeviceCodeDialog::reject);
    actions->addWidget(cancel);
    layout->addLayout(actions);

    // Without a token result there is nothing to wait for, and the dialog stays open until the
    // user closes it.
    if (m_pending.token)
        fireAndForget(waitForToken(QPointer<GithubDeviceCodeDialog>(this), m_pending.token), kIntegrationDialogsTag);
}

QCoro::Task<void>
GithubDeviceCodeDialog::waitForToken(QPointer<GithubDeviceCodeDialog> dialog,
                                     std::shared_ptr<AsyncResult<std::optional<QString>>> token) {
    // The shared pointer is a parameter held by value, so the coroutine keeps the awaited result
    // alive even if the dialog and its m_pending are destroyed first.
    const std::optional<QString> value = co_await *token;
    // A hidden dialog has already been closed, for example by Cancel. A token that arrives late is
    // dropped here and does not undo that answer.
    if (!dialog || !dialog->isVisible())
        co_return;
    // Stored before closing, because accept emits finished and ask reads the token at that point.
    dialog->m_token = value;
    // No value means the authorization ended without a token. The base class's reject is called by
    // name to go round the override below: the wait is over, so there is no polling left to
    // cancel.
    if (value)
        dialog->accept();
    else
        dialog->QDialog::reject();
}

// Overrides the virtual QDialog::reject, so Escape and the window's close button come here as well
// as Cancel.
void GithubDeviceCodeDialog::reject() {
    // The polling stops at its next wake-up; the dialog closes with no token at once.
    if (m_pending.cancel)
        m_pending.cancel();
    // Must come before the base call, which emits finished; whoever reads the token then finds
    // none.
    m_token.reset();
    QDialog::reject();
}

// Opens the dialog and returns the token, or nullopt when the user cancels, the authorization
// fails or the parent is already gone. Arguments are taken by value because the coroutine can
// outlive the caller's own variables.
QCoro::Task<std::optional<QString>>
GithubDeviceCodeDialog::ask(PendingAuthorization pending, IntegrationsHooks hooks, QPointer<QWidget> parent) {
    if (!parent)
        co_return std::nullopt;
    auto* dialog = new GithubDeviceCodeDialog(std::move(pending), hooks, parent.data());
    // The answer lives outside the dialog, so the last line does not have to touch a dialog that
    // may have been deleted after closing. It starts as nullopt.
    auto token = std::make_shared<std::optional<QString>>();
    // Connected before the dialog opens, so that no close can be missed.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, token] { *token = dialog->token(); });
    co_await openDialog(dialog);
    co_return *token;
}

// --- sync target ------------------------------------------------------------------------------------------

SyncTargetDialog::SyncTargetDialog(ProviderContainer& container, SyncTargetController::Kind kind,
                                   QWidget* parent)
    : DismissibleDialog(parent), m_controller(new SyncTargetController(container, kind, this)),
      m_listArea(new QWidget(this)) {
    const auto texts = t();
    const bool trello = kind == SyncTargetController::Kind::trello;
    setObjectName(trello ? QStringLiteral("trello-sync-target-dialog")
                         : QStringLiteral("github-sync-target-dialog"));
    const QString title = trello ? texts->integrations.trello_sync_target_dialog_title()
                                 : texts->integrations.github_sync_target_dialog_title();
    setWindowTitle(title);
    setModal(true);
    auto* layout = dialogColumn(this);
    layout->addWidget(dialogTitle(title, this));
    auto* area = new QWidget(this);
    // The fixed area keeps the dialog at one size while its content changes from spinner to
    // message or list.
    area->setFixedSize(400, 360);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(10);
    areaLayout->addWidget(muted(trello ? texts->integrations.trello_sync_target_dialog_hint()
                                       : texts->integrations.github_sync_target_dialog_hint(),
                                13, area));
    // Created with the dialog as its parent in the initialiser list; from here on it belongs to
    // the area.
    m_listArea->setParent(area);
    // Passing the widget installs the layout on it. rebuildList fetches it again through layout(),
    // so it has to exist before the first call.
    new QVBoxLayout(m_listArea);
    m_listArea->layout()->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(m_listArea, 1);
    layout->addWidget(area);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = flatButton(standardButtonLabel(QDialogButtonBox::Cancel),
                              trello ? QStringLiteral("trello-sync-target-cancel")
                                     : QStringLiteral("github-sync-target-cancel"),
                              this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    layout->addLayout(actions);

    connect(m_controller, &SyncTargetController::changed, this, &SyncTargetDialog::rebuildList);
    // Draws the state the controller is in now; the signal covers the later ones.
    rebuildList();
}

// Replaces the whole content of the list area with one of three views, tested in this order: a
// spinner while loading, a message for an error or an empty list, or the rows. Loading wins, so an
// error or items present at the same time are not shown yet.
void SyncTargetDialog::rebuildList() {
    const auto texts = t();
    QLayout* layout = m_listArea->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater acts when control is back in the event loop. Until then the old widget
            // would remain visible over the new content, so it is hidden at once.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const SyncTargetController::Candidates candidates = m_controller->candidates();
    const bool trello = m_controller->kind() == SyncTargetController::Kind::trello;
    // Puts a widget in the middle of the list area. The widget may come without a parent: the
    // layouts take it into the box, and the box into the list area.
    const auto centred = [&](QWidget* widget) {
        auto* box = new QWidget;
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addStretch(1);
        boxLayout->addWidget(widget, 0, Qt::AlignCenter);
        boxLayout->addStretch(1);
        layout->addWidget(box);
    };
    if (candidates.loading) {
        auto* spinner = new CircularSpinner;
        spinner->setObjectName(QStringLiteral("sync-target-loading"));
        spinner->setFixedSize(28, 28);
        spinner->setStrokeWidth(3);
        spinner->setColor(palette().color(QPalette::Highlight));
        centred(spinner);
        return;
    }
    // Both cases share one label. The error text has priority; with no error and no items, the
    // wording depends on the kind. The object name tells the two cases apart.
    if (candidates.error || candidates.items.empty()) {
        auto* line = label(candidates.error ? *candidates.error
                           : trello         ? texts->integrations.trello_sync_target_empty()
                                            : texts->integrations.github_sync_target_empty(),
                           QStringLiteral("font-size: 13px;"), nullptr);
        line->setObjectName(candidates.error ? QStringLiteral("sync-target-error")
                                             : QStringLiteral("sync-target-empty"));
        line->setAlignment(Qt::AlignCenter);
        line->setFixedWidth(380);
        centred(line);
        return;
    }
    auto* scroll = new TransparentScrollArea;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QPointer<SyncTargetDialog> self(this);
    for (const SyncTargetController::Candidate& candidate : candidates.items) {
        auto* row = new QPushButton(candidate.label);
        row->setObjectName(m_controller->rowKey(candidate));
        row->setFlat(true);
        row->setAutoDefault(false);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 8px; }"
                                          "QPushButton:hover { background: rgba(127,127,127,30); }"));
        // The candidate is copied, since the list it comes from is local to this call and gone by
        // the time of a click.
        connect(row, &QPushButton::clicked, this, [self, candidate] {
            if (!self)
                return;
            // Selecting comes before closing: the controller is a child of the dialog and may go
            // with it.
            self->controller()->select(candidate);
            self->accept();
        });
        rows->addWidget(row);
    }
    // Keeps a short list at the top and its rows at their natural height.
    rows->addStretch(1);
    scroll->setContent(list);
    layout->addWidget(scroll);
}

// --- accounts ------------------------------------------------------------------------------------------

AccountsDialog::AccountsDialog(ProviderContainer& container, const IntegrationsHooks& hooks,
                               AccountsDialogController::Kind kind, QWidget* parent)
    : DismissibleDialog(parent), m_controller(new AccountsDialogController(container, hooks, kind, this)),
      m_rows(nullptr), m_add(nullptr) {
    const auto texts = hooks.texts();
    const bool google = kind == AccountsDialogController::Kind::googleCalendar;
    setObjectName(google ? QStringLiteral("google-calendar-accounts-dialog")
                         : QStringLiteral("gmail-accounts-dialog"));
    const QString title = google ? texts->integrations.google_calendar_accounts_dialog_title()
                                 : texts->integrations.gmail_accounts_dialog_title();
    setWindowTitle(title);
    setModal(true);
    auto* layout = dialogColumn(this);
    layout->addWidget(dialogTitle(title, this));
    auto* body = new QWidget(this);
    // The width alone is fixed, so the dialog's height can follow the number of accounts.
    body->setFixedWidth(420);
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    layout->addWidget(body);
    if (google) {
        auto* hint = muted(texts->integrations.google_calendar_dual_sync_hint(), 11, this);
        hint->setFixedWidth(420);
        layout->addWidget(hint);
    }

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = flatButton(standardButtonLabel(QDialogButtonBox::Close),
                             google ? QStringLiteral("google-calendar-accounts-close")
                                    : QStringLiteral("gmail-accounts-close"),
                             this);
    // There is no answer to accept or discard. Adding, removing and switching go to the controller
    // as they happen, and closing takes none of it back.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_add = filledButton(
        google ? texts->integrations.google_calendar_add_account_button()
               : texts->integrations.gmail_add_account_button(),
        google ? QStringLiteral("google-calendar-add-account") : QStringLiteral("gmail-add-account"), this);
    // The controller is a child of the dialog, so the click handler tests this guarded pointer
    // before using it.
    const QPointer<AccountsDialogController> controller(m_controller);
    connect(m_add, &QPushButton::clicked, this, [controller] {
        if (controller)
            fireAndForget(controller->addAccount(), kIntegrationDialogsTag, QStringLiteral("Adding an account failed"));
    });
    actions->addWidget(close);
    actions->addWidget(m_add);
    layout->addLayout(actions);
    connect(m_controller, &AccountsDialogController::changed, this, &AccountsDialog::rebuild);
    // Uses m_rows and m_add, so both must be set by now.
    rebuild();
}

// Draws the account rows again and brings the add button in line with the controller's busy state.
// The rows are rebuilt completely, so a switch and the label beside it come from the same reading
// of the accounts.
void AccountsDialog::rebuild() {
    const auto texts = t();
    const bool google = m_controller->kind() == AccountsDialogController::Kind::googleCalendar;
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once because the deletion waits for the event loop; otherwise old and new
            // rows would show together for a moment.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QColor accent = palette().color(QPalette::Highlight);
    const std::vector<IntegrationAccount> accounts = m_controller->accounts();
    // No return after the message: the loop below then has nothing to do, but the add button must
    // still be updated, above all for the first account.
    if (accounts.empty()) {
        auto* empty = muted(google ? texts->integrations.google_calendar_accounts_empty()
                                   : texts->integrations.gmail_accounts_empty(),
                            12, nullptr);
        empty->setObjectName(QStringLiteral("accounts-empty"));
        m_rows->addWidget(empty);
    }
    // At most one id, so accounts with distinct ids show at most one switch on. With accounts A
    // and B and B as primary, A is drawn off and read-only, B on and read-write. Without a
    // primary, all are off.
    const std::optional<QString> primary = m_controller->primaryDualSyncAccountId();
    const QPointer<AccountsDialogController> controller(m_controller);
    const QString word = google ? QStringLiteral("google-account-") : QStringLiteral("gmail-account-");
    for (const IntegrationAccount& account : accounts) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto* left = new QVBoxLayout;
        left->setSpacing(4);
        left->addWidget(
            label(account.displayName, QStringLiteral("font-weight: 700; font-size: 14px;"), row));
        if (google) {
            const bool on = primary && *primary == account.id;
            auto* line = new QHBoxLayout;
            auto* toggle = new ToggleSwitch(row);
            toggle->setObjectName(word + QStringLiteral("dual-sync-") + account.id);
            // Set before the handler is connected, so that drawing the state cannot trigger a
            // change of it.
            toggle->setChecked(on);
            // A copy for the handler; the account belongs to a local list that ends with this
            // call.
            const QString id = account.id;
            connect(toggle, &ToggleSwitch::clicked, this, [controller, id](bool checked) {
                if (controller)
                    fireAndForget(controller->setDualSync(id, checked), kIntegrationDialogsTag,
                                  QStringLiteral("Changing the two-way account failed"));
            });
            line->addWidget(toggle);
            line->addWidget(muted(on ? texts->integrations.google_calendar_read_write_label()
                                     : texts->integrations.google_calendar_read_only_label(),
                                  12, row));
            line->addStretch(1);
            left->addLayout(line);
        }
        rowLayout->addLayout(left, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(word + QStringLiteral("remove-") + account.id);
        remove->setToolTip(google ? texts->integrations.google_calendar_remove_account_tooltip()
                                  : texts->integrations.gmail_remove_account_tooltip());
        remove->setAccessibleName(remove->toolTip());
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setIcon(
            QIcon(tintedIcon(QStringLiteral("delete"), 20, QColor(0xd3, 0x2f, 0x2f), devicePixelRatioF())));
        remove->setIconSize(QSize(20, 20));
        const QString id = account.id;
        connect(remove, &QToolButton::clicked, this, [controller, id] {
            if (controller)
                fireAndForget(controller->removeAccount(id), kIntegrationDialogsTag,
                              QStringLiteral("Removing an account failed"));
        });
        rowLayout->addWidget(remove, 0, Qt::AlignTop);
        m_rows->addWidget(row);
    }

    // While a sign-in runs the button waits with a small spinner in place of its plus.
    const bool busy = m_controller->isBusy();
    // Disabled while busy, so a second click cannot start another sign-in.
    m_add->setEnabled(!busy);
    if (busy) {
        // rebuild can run several times during one sign-in; a spinner already on the button is
        // kept and no second one is stacked on it.
        if (!m_add->findChild<CircularSpinner*>()) {
            auto* spinner = new CircularSpinner(m_add);
            spinner->setObjectName(QStringLiteral("add-account-busy"));
            spinner->setFixedSize(14, 14);
            spinner->setStrokeWidth(2);
            spinner->setColor(accent);
            // The button has no layout, so the spinner is placed by hand. It covers 10 to 24 from
            // the left, and the left padding of 30 set below leaves 6 pixels before the text. On a
            // button 30 high it sits at (30 - 14) / 2 = 8 from the top.
            spinner->move(10, (m_add->height() - 14) / 2);
            // A child added to a parent that is already visible stays hidden until it is shown.
            spinner->show();
        }
        m_add->setIcon(QIcon());
        m_add->setStyleSheet(QStringLiteral("QPushButton { font-weight: 700; padding: 6px 14px 6px 30px; }"));
    } else {
        // Deleting null does nothing, which covers a drawing with no sign-in before it. The
        // spinner is removed at once, not later, so that the next findChild cannot find one that
        // is about to go.
        delete m_add->findChild<CircularSpinner*>();
        m_add->setIcon(
            QIcon(tintedIcon(QStringLiteral("add"), 14, m_add->palette().color(QPalette::HighlightedText),
                             devicePixelRatioF())));
        m_add->setIconSize(QSize(14, 14));
        // Back to the padding from filledButton; the plus is a real icon, so the button makes room
        // for it by itself.
        m_add->setStyleSheet(QStringLiteral("QPushButton { font-weight: 700; padding: 6px 14px; }"));
    }
}
