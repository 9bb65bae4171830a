/*
 * Shows one source's importable cards as a checklist whose state lives in the controller. The
 * constructor builds three stacked pages (spinner, message, list) and the buttons; the
 * controller's changed signal runs refresh(), which picks the page and, for the list, builds the
 * rows anew. A tick travels back to the controller through a queued setChecked(), and Import
 * Selected starts the import, whose finished signal accepts the dialog. The dialog deletes itself
 * on closing, so it has to be made with new.
 */
#include "views/backlog_import_dialog.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/dialog_frame.h"
#include "ui/theme_applier.h"
#include "widgets/circular_spinner.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kBacklogImportDialogTag = QStringLiteral("BacklogImportDialog");

} // namespace

BacklogImportDialog::BacklogImportDialog(BacklogImportSource source, ScreenContext context, QWidget* parent)
    : DismissibleDialog(parent),
      m_controller(new BacklogImportController(std::move(source), std::move(context), {}, this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(m_controller->source().id + QStringLiteral("-import-dialog"));
    const auto texts = t();
    setWindowTitle(m_controller->source().title(*texts));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle(), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    column->addWidget(title);

    m_body = new QStackedWidget(this);
    // One size for the three pages keeps the dialog from jumping when the spinner gives way to a
    // message or the list.
    m_body->setFixedSize(400, 360);
    m_spinnerPage = new QWidget(m_body);
    auto* spinnerLayout = new QVBoxLayout(m_spinnerPage);
    auto* spinner = new CircularSpinner(m_spinnerPage);
    spinner->setFixedSize(28, 28);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_message = new QLabel(m_body);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_list = new QScrollArea(m_body);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_spinnerPage);
    m_body->addWidget(m_message);
    m_body->addWidget(m_list);
    column->addWidget(m_body);
    // A failed import says why under the list; the list stays, so the user can try again.
    m_importError = new QLabel(this);
    m_importError->setObjectName(QStringLiteral("import-dialog-error"));
    m_importError->setWordWrap(true);
    m_importError->setProperty(ThemeRole::property, QByteArray(ThemeRole::errorText));
    m_importError->setMaximumWidth(400);
    m_importError->hide();
    column->addWidget(m_importError);

    // Cancel first, then the filled Import Selected.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // A temporary button box lends Qt's own caption for Cancel; it is gone at the end of the
    // statement, after the text has been taken.
    auto* cancel =
        new QPushButton(QDialogButtonBox(QDialogButtonBox::Cancel).buttons().value(0)->text(), this);
    cancel->setObjectName(QStringLiteral("import-dialog-cancel"));
    cancel->setFlat(true);
    m_import = new QPushButton(texts->calendar.import_dialog_import_button(), this);
    m_import->setObjectName(m_controller->source().importKey());
    m_import->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_import);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The import closes the dialog itself once it is over.
    connect(m_import, &QPushButton::clicked, this, [this] {
        fireAndForget(m_controller->importSelected(), kBacklogImportDialogTag, QStringLiteral("Import of cards failed"));
    });
    column->addLayout(buttons);

    connect(m_controller, &BacklogImportController::changed, this, &BacklogImportDialog::refresh);
    connect(m_controller, &BacklogImportController::finished, this, &QDialog::accept);
    // Shows the state the controller is in now; the connection above brings only later changes.
    refresh();
    fixDialogFrame(this);
}

BacklogImportDialog* BacklogImportDialog::openOver(const BacklogImportSource& source,
                                                   const ScreenContext& context, QWidget* parent) {
    // open() returns at once, so the caller gets a dialog that is still showing. The pointer goes
    // stale when the dialog closes and deletes itself.
    auto* dialog = new BacklogImportDialog(source, context, parent);
    dialog->open();
    return dialog;
}

// The button and the error line are updated in each state; loading, error and empty then return
// early, and the list state goes on to rebuild the rows.
void BacklogImportDialog::refresh() {
    const auto texts = t();
    m_import->setEnabled(m_controller->canImport());
    const QString importError = m_controller->importErrorText();
    m_importError->setText(importError.isEmpty() ? QString() : texts->dashboard.error(importError));
    m_importError->setVisible(!importError.isEmpty());
    switch (m_controller->body()) {
    case BacklogImportController::Body::loading:
        m_body->setCurrentWidget(m_spinnerPage);
        return;
    case BacklogImportController::Body::error:
        m_message->setText(texts->dashboard.error(m_controller->errorText()));
        // The same label serves the error and the empty state, so its role is set anew each time.
        m_message->setProperty(ThemeRole::property, QByteArray(ThemeRole::errorText));
        m_body->setCurrentWidget(m_message);
        return;
    case BacklogImportController::Body::empty:
        m_message->setText(texts->calendar.import_dialog_empty());
        m_message->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
        m_body->setCurrentWidget(m_message);
        return;
    case BacklogImportController::Body::list:
        break;
    }
    // Rebuilding would throw the user back to the top: the position is read here and set again
    // after the new rows are in. Before the first list there is nothing to keep, hence 0.
    const int offset = m_list->widget() ? m_list->verticalScrollBar()->value() : 0;
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setSpacing(6);
    for (const BacklogImportController::Row& row : m_controller->rows()) {
        auto* item = new QWidget(rows);
        auto* itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->setSpacing(0);
        auto* box = new QCheckBox(row.title, item);
        box->setObjectName(m_controller->source().rowKey(row.id));
        // Set before toggled is connected, so filling in a row is not reported as a user's choice.
        box->setChecked(row.checked);
        box->setEnabled(!row.imported);
        itemLayout->addWidget(box);
        auto* subtitle = new QLabel(row.subtitle, item);
        subtitle->setContentsMargins(24, 0, 0, 0);
        subtitle->setEnabled(!row.imported);
        subtitle->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
        itemLayout->addWidget(subtitle);
        // The queued call can run after this row is gone, so it carries a copy of the id. The
        // guarded pointer turns null if the controller is deleted first.
        const QPointer<BacklogImportController> controller = m_controller;
        const QString id = row.id;
        // Rebuilding from inside the box's own signal would delete it under its feet.
        connect(box, &QCheckBox::toggled, this, [controller, id](bool checked) {
            if (controller)
                QMetaObject::invokeMethod(
                    controller, [controller, id, checked] { controller->setChecked(id, checked); },
                    Qt::QueuedConnection);
        });
        layout->addWidget(item);
    }
    // Takes up the spare height, so that a short list stays at the top.
    layout->addStretch(1);
    // The scroll area takes over the new rows and deletes the old ones, with their boxes and
    // connections.
    m_list->setWidget(rows);
    // The scroll bar limits the value to its range, so an offset beyond the end of a shorter list
    // lands at its end.
    m_list->verticalScrollBar()->setValue(offset);
    m_body->setCurrentWidget(m_list);
}
