/*
 * Shows one exclusion list for editing, with the entries held by the controller and only widgets
 * held here. Adding or removing starts a coroutine on the controller and leaves the rows alone.
 * The controller's changed signal then makes redraw throw away the rows and build them again from
 * entries(). The constructor calls redraw once itself, so the list is filled before the first
 * change.
 */
#include "views/exclusion_list_dialog.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/dialog_frame.h"
#include "ui/theme_applier.h"
#include "widgets/tinted_icon.h"
#include "widgets/transparent_scroll_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kExclusionListDialogTag = QStringLiteral("PreferencesView");

// Waits for the add, then clears the field, unless it added nothing (the text stays for editing).
QCoro::Task<void> addAndClear(QPointer<ExclusionListDialog> dialog, QString text) {
    const bool added = co_await dialog->controller()->add(text);
    // The dialog can be destroyed while the add is awaited. The QPointer is null then, and the
    // field must not be touched.
    if (added && dialog)
        dialog->input()->clear();
}

} // namespace

ExclusionListDialog::ExclusionListDialog(ProviderContainer& container, ExclusionListController::Kind kind,
                                         const QString& title, QWidget* parent)
    : DismissibleDialog(parent), m_controller(new ExclusionListController(container, kind, this)),
      m_input(new QLineEdit(this)), m_box(new QWidget(this)), m_rows(nullptr) {
    const auto texts = t();
    setObjectName(QStringLiteral("exclusion-dialog"));
    setWindowTitle(title);
    setModal(true);
    // The side margins below take 24 + 24 of the 448 pixels, which leaves the content 400 wide.
    setFixedSize(400 + 48, 380 + 110);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(heading);

    auto* top = new QHBoxLayout;
    m_input->setObjectName(QStringLiteral("exclusion-input"));
    m_input->setPlaceholderText(texts->preferences.dialog_exclusion_add_hint());
    // Named by what it takes: a screen reader does not read a placeholder as the field's name.
    m_input->setAccessibleName(kind == ExclusionListController::Kind::applications
                                   ? texts->preferences.dialog_exclusion_app_field()
                                   : texts->preferences.dialog_exclusion_domain_field());
    auto* add = new QPushButton(texts->preferences.dialog_exclusion_add_btn(), this);
    add->setObjectName(QStringLiteral("exclusion-add"));
    // Push buttons in a dialog are auto-default unless told otherwise. Left so, Enter in the field
    // could click this button on top of the field's own returnPressed, and one key press would add
    // twice.
    add->setAutoDefault(false);
    top->addWidget(m_input, 1);
    top->addWidget(add);
    layout->addLayout(top);

    m_box->setObjectName(QStringLiteral("exclusion-list"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    // The selector is the object name set above, so the rounded background stays on the box and is
    // not inherited by the rows inside it. Renaming the object drops the background.
    m_box->setStyleSheet(
        QStringLiteral("#exclusion-list { background-color: rgba(127,127,127,20); border-radius: 12px; }"));
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    auto* scroll = new TransparentScrollArea(m_box);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(6, 2, 6, 2);
    m_rows->setSpacing(0);
    scroll->setContent(list);
    boxLayout->addWidget(scroll);
    layout->addWidget(m_box, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* done = new QPushButton(texts->preferences.dialog_exclusion_done(), this);
    done->setObjectName(QStringLiteral("exclusion-done"));
    stylePlainDialogButton(done);
    actions->addWidget(done);
    layout->addLayout(actions);

    connect(add, &QPushButton::clicked, this, &ExclusionListDialog::addEntry);
    // Enter in the field adds what was typed, as ADD does; it never closes the dialog (no button is
    // the default one).
    connect(m_input, &QLineEdit::returnPressed, this, &ExclusionListDialog::addEntry);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // Connected before the first drawing. From here on a change of the entries reaches the rows
    // through this signal alone.
    connect(m_controller, &ExclusionListController::changed, this, &ExclusionListDialog::redraw);
    redraw();
    fixDialogFrame(this);
    m_input->setFocus();
}

void ExclusionListDialog::addEntry() {
    fireAndForget(addAndClear(QPointer<ExclusionListDialog>(this), m_input->text()), kExclusionListDialogTag,
                  QStringLiteral("Saving the exclusion list failed"));
}

void ExclusionListDialog::redraw() {
    const auto texts = t();
    // takeAt hands over the layout item but not its widget, so both are disposed of here; a
    // stretch has no widget. The widgets go through deleteLater because the click being handled
    // may come from one of these very delete buttons.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QStringList& entries = m_controller->entries();
    if (entries.isEmpty()) {
        // Made without a parent; adding it to m_rows gives it to the list widget. The stretches
        // above and below keep it in the middle.
        auto* empty = new QLabel(texts->preferences.dialog_exclusion_empty());
        empty->setObjectName(QStringLiteral("exclusion-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
        m_rows->addStretch(1);
        m_rows->addWidget(empty);
        m_rows->addStretch(1);
        return;
    }
    const QColor red(0xd3, 0x2f, 0x2f);
    for (int index = 0; index < entries.size(); ++index) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("exclusion-row-%1").arg(index));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 2, 4);
        auto* text = new QLabel(entries[index], row);
        // Entries are user text: without this, a QLabel would guess the format and could render an
        // entry with tags as markup.
        text->setTextFormat(Qt::PlainText);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("exclusion-delete-%1").arg(index));
        remove->setIcon(QIcon(tintedIcon(QStringLiteral("delete"), 18, red, devicePixelRatioF())));
        remove->setIconSize(QSize(18, 18));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        const QString removeName = texts->preferences.dialog_exclusion_remove(entries[index]);
        remove->setToolTip(removeName);
        remove->setAccessibleName(removeName);
        // The index is the entry's place at this drawing and holds only until the list changes.
        // With three entries, removing number 0 leads to a redraw in which the former 1 and 2 get
        // new rows, named and wired as 0 and 1.
        connect(remove, &QToolButton::clicked, this, [this, index] {
            fireAndForget(m_controller->removeAt(index), kExclusionListDialogTag,
                          QStringLiteral("Saving the exclusion list failed"));
        });
        line->addWidget(text, 1);
        line->addWidget(remove);
        m_rows->addWidget(row);
    }
    // Takes up the spare height, so that a short list stays at the top.
    m_rows->addStretch(1);
}
