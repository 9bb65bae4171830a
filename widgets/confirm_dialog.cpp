#include "widgets/confirm_dialog.h"

#include "ui/dialog_frame.h"
#include "widgets/circular_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString destructiveButtonStyle() {
    return QStringLiteral("QPushButton { background-color: #d32f2f; color: #ffffff; }"
                          "QPushButton:hover { background-color: #c62828; }"
                          "QPushButton:disabled { background-color: rgba(211,47,47,110); }");
}

ConfirmDialog::ConfirmDialog(const Texts& texts, bool destructive, QWidget* parent)
    : DismissibleDialog(parent), m_cancel(new QPushButton(texts.cancel, this)),
      m_confirm(new QPushButton(texts.confirm, this)), m_spinner(new CircularSpinner(this)) {
    setObjectName(QStringLiteral("confirm-dialog"));
    setWindowTitle(texts.title);
    // Heard as it opens: the question by its title, and the text that says what answering does.
    setAccessibleName(texts.title);
    setAccessibleDescription(texts.text);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto* title = new QLabel(texts.title, this);
    title->setObjectName(QStringLiteral("confirm-dialog-title"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(title);
    auto* body = new QLabel(texts.text, this);
    body->setObjectName(QStringLiteral("confirm-dialog-text"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setMinimumWidth(360);
    layout->addWidget(body);
    layout->addSpacing(6);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_spinner->setFixedSize(20, 20);
    m_spinner->setStrokeWidth(2.5);
    m_spinner->setColor(palette().color(QPalette::Highlight));
    m_spinner->hide();
    actions->addWidget(m_spinner);
    m_cancel->setObjectName(QStringLiteral("confirm-dialog-cancel"));
    m_cancel->setFlat(true);
    // Muted beside a destructive action, in the accent colour beside any other.
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; }"
                       "QPushButton:hover { background: rgba(127,127,127,30); }")
            .arg(destructive ? QStringLiteral("#8a8f98") : QStringLiteral("palette(highlight)")));
    m_confirm->setObjectName(QStringLiteral("confirm-dialog-confirm"));
    // Enter answers the safe way: a dialog that deletes or clears takes its action only when chosen.
    QPushButton* answer = destructive ? m_cancel : m_confirm;
    answer->setDefault(true);
    answer->setFocus();
    if (destructive)
        m_confirm->setStyleSheet(destructiveButtonStyle());
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    layout->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &ConfirmDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_busy)
            return;
        emit confirmed();
        if (!m_keepOpen)
            accept();
    });
    fixDialogFrame(this);
}

void ConfirmDialog::setBusy(bool busy) {
    // The buttons stay enabled, so that the focus stays where it is; while busy neither answers (the
    // confirm press and the rejection are refused).
    m_busy = busy;
    m_spinner->setVisible(busy);
}

void ConfirmDialog::reject() {
    // While its action runs the dialog stays: the steps close it when they end.
    if (m_busy)
        return;
    QDialog::reject();
}
