/*
 * Builds a modal form whose buttons do no more than accept or reject it; the token is neither
 * stored nor sent from here. The code that opens the dialog reads token() after it was accepted
 * and while it still exists.
 */
#include "views/backup_token_dialog.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "ui/dialog_frame.h"
#include "ui/theme_applier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BackupTokenDialog::BackupTokenDialog(const QString& providerLabel, QWidget* parent)
    : QDialog(parent), m_field(new QLineEdit(this)), m_submit(new QPushButton(this)) {
    const auto texts = t();
    setObjectName(QStringLiteral("backup-token-dialog"));
    setWindowTitle(texts->preferences.backup_token_dialog_title(providerLabel));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto* title = new QLabel(texts->preferences.backup_token_dialog_title(providerLabel), this);
    // Plain text keeps a provider label with angle brackets from being read as markup.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(title);
    auto* body = new QLabel(texts->preferences.backup_token_dialog_body(providerLabel), this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    // A wrapped label needs a known width to work out its height.
    body->setFixedWidth(400);
    body->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    body->setStyleSheet(QStringLiteral("font-size: 12px;"));
    layout->addWidget(body);
    m_field->setObjectName(QStringLiteral("backup-token-field"));
    m_field->setPlaceholderText(texts->preferences.backup_token_dialog_hint());
    // The token is a secret: shown as dots, never offered to input helpers.
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                 Qt::ImhNoAutoUppercase);
    m_field->setFixedWidth(400);
    layout->addWidget(m_field);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(texts->preferences.backup_token_dialog_cancel(), this);
    cancel->setObjectName(QStringLiteral("backup-token-cancel"));
    stylePlainDialogButton(cancel);
    m_submit->setObjectName(QStringLiteral("backup-token-submit"));
    m_submit->setText(texts->preferences.backup_token_dialog_submit());
    // Return in the field presses this button, so a pasted token can be sent without the mouse.
    m_submit->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(m_submit);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &QDialog::accept);
    fixDialogFrame(this);
    m_field->setFocus(); // what the user pastes goes into the field
}

// Reads the field as it is, however the dialog was closed, so the dialog's result has to be
// checked first. A field with " ab12 " gives "ab12"; one with blanks alone gives an empty string,
// which the dialog accepts as well.
QString BackupTokenDialog::token() const {
    return m_field->text().trimmed();
}
