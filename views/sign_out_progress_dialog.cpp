/*
 * Shows a frameless modal card and gives the caller a handle that ends it. The static open sizes,
 * centres and shows the dialog, then wraps it in the handle; closing or destroying the handle
 * takes the dialog down. Meanwhile the caller goes on running, since show returns at once.
 */
#include "views/sign_out_progress_dialog.h"

#include "ui/theme_applier.h"
#include "widgets/circular_spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace {

class DialogHandle final : public DashboardShellController::ProgressHandle {
  public:
    explicit DialogHandle(SignOutProgressDialog* dialog) : m_dialog(dialog) {}
    ~DialogHandle() override { close(); }
    void close() override {
        // The pointer is null after an earlier close, or once the parent window has deleted the
        // dialog, so a second call does nothing.
        if (!m_dialog)
            return;
        // Goes through done because reject is overridden to do nothing and would leave the dialog
        // up.
        m_dialog->done(QDialog::Accepted);
        m_dialog->deleteLater();
        m_dialog.clear();
    }

  private:
    QPointer<SignOutProgressDialog> m_dialog;
};

} // namespace

SignOutProgressDialog::SignOutProgressDialog(const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("sign-out-progress"));
    // A screen reader names the dialog that takes the window by what it says.
    setWindowTitle(text);
    setAccessibleName(text);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* card = new QFrame(this);
    card->setProperty(ThemeRole::property, QByteArray(ThemeRole::dialog));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(24, 20, 28, 20);
    layout->setSpacing(20);
    auto* spinner = new CircularSpinner(card);
    spinner->setColor(palette().color(QPalette::Highlight));
    layout->addWidget(spinner);
    auto* label = new QLabel(text, card);
    label->setObjectName(QStringLiteral("sign-out-progress-text"));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    outer->addWidget(card);
}

std::unique_ptr<DashboardShellController::ProgressHandle> SignOutProgressDialog::open(const QString& text,
                                                                                      QWidget* parent) {
    auto* dialog = new SignOutProgressDialog(text, parent);
    dialog->adjustSize();
    if (parent) {
        // With a parent of 800 by 600 at (0, 0) the centre is (399, 299), so a 300 by 100 dialog
        // moves to (249, 249).
        const QRect area(parent->mapToGlobal(QPoint(0, 0)), parent->size());
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog->show();
    return std::make_unique<DialogHandle>(dialog);
}
