#include "widgets/feedback_panel.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/dialog_frame.h"
#include "ui/theme_applier.h"
#include "widgets/segmented_choice.h"
#include "widgets/tinted_icon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 420;

} // namespace

FeedbackPanel::FeedbackPanel(ProviderContainer& container, QWidget* parent)
    : DismissibleDialog(parent), m_controller(new FeedbackController(container, {}, this)) {
    const auto texts = t();
    setObjectName(QStringLiteral("feedback-panel"));
    setWindowTitle(texts->feedback.dialog_title());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    auto* title = new QLabel(texts->feedback.dialog_title(), this);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(title);
    m_pages = new QStackedLayout;
    m_pages->addWidget(buildForm());
    m_pages->addWidget(buildConfirmation());
    layout->addLayout(m_pages);
    connect(m_controller, &FeedbackController::changed, this, &FeedbackPanel::refresh);
    refresh();
    fixDialogFrame(this);
    m_message->setFocus(); // typing starts in the message
}

QWidget* FeedbackPanel::buildForm() {
    const auto texts = t();
    auto* form = new QWidget(this);
    form->setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // In the order of the kinds: bug, idea, other.
    m_kinds = new SegmentedChoice(
        {texts->feedback.category_bug(), texts->feedback.category_idea(), texts->feedback.category_other()},
        form);
    m_kinds->setObjectName(QStringLiteral("feedback-kind"));
    const QPalette colours = palette();
    m_kinds->setColors(colours.color(QPalette::Highlight), colours.color(QPalette::WindowText),
                       colours.color(QPalette::Mid), 8);
    connect(m_kinds, &SegmentedChoice::chosen, this,
            [this](int index) { m_controller->setKind(FeedbackCategory(index)); });
    layout->addWidget(m_kinds);

    m_message = new QPlainTextEdit(form);
    m_message->setObjectName(QStringLiteral("feedback-message"));
    m_message->setPlaceholderText(texts->feedback.message_hint());
    m_message->setAccessibleName(texts->feedback.message_label());
    m_message->setFixedHeight(m_message->fontMetrics().lineSpacing() * 5 + 24);
    layout->addWidget(m_message);
    connect(m_message, &QPlainTextEdit::textChanged, this,
            [this] { m_controller->messageEdited(m_message->toPlainText()); });
    m_error = new QLabel(form);
    m_error->setObjectName(QStringLiteral("feedback-error"));
    m_error->setProperty(ThemeRole::property, QByteArray(ThemeRole::errorText));
    reserveErrorLine(m_error, 2);
    layout->addWidget(m_error);

    m_context = new QCheckBox(texts->feedback.include_context(), form);
    m_context->setObjectName(QStringLiteral("feedback-include-context"));
    connect(m_context, &QCheckBox::toggled, this, [this](bool on) { m_controller->setIncludeContext(on); });
    layout->addWidget(m_context);
    auto* note = new QLabel(texts->feedback.include_context_subtitle(), form);
    note->setWordWrap(true);
    note->setContentsMargins(26, 0, 0, 0);
    note->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    note->setStyleSheet(QStringLiteral("font-size: 11px;"));
    layout->addWidget(note);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(texts->feedback.cancel(), form);
    m_cancel->setObjectName(QStringLiteral("feedback-cancel"));
    stylePlainDialogButton(m_cancel);
    m_submit = new QPushButton(texts->feedback.submit(), form);
    m_submit->setObjectName(QStringLiteral("feedback-submit"));
    m_submit->setAutoDefault(false);
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);
    layout->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        fireAndForget(m_controller->submit(m_message->toPlainText()), FeedbackController::kTag);
    });
    return form;
}

QWidget* FeedbackPanel::buildConfirmation() {
    const auto texts = t();
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("feedback-confirmation"));
    page->setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel(page);
    icon->setPixmap(
        tintedIcon(QStringLiteral("check_circle"), 64, QColor(0x2e, 0x9d, 0x52), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* heading = new QLabel(texts->feedback.success_title(), page);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(heading);
    auto* message = new QLabel(texts->feedback.success_message(), page);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* done = new QPushButton(texts->feedback.done(), page);
    done->setObjectName(QStringLiteral("feedback-done"));
    actions->addWidget(done);
    layout->addLayout(actions);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    return page;
}

void FeedbackPanel::refresh() {
    m_pages->setCurrentIndex(m_controller->isSubmitted() ? 1 : 0);
    m_kinds->setSelected(int(m_controller->kind()));
    {
        const QSignalBlocker block(m_context);
        m_context->setChecked(m_controller->includeContext());
    }
    const auto& error = m_controller->errorText();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    // The complaint is read with the field it is about, else what the field asks for.
    const QString description = error.value_or(t()->feedback.message_hint());
    if (m_message->accessibleDescription() != description)
        m_message->setAccessibleDescription(description);
    const bool idle = !m_controller->isSubmitting();
    m_cancel->setEnabled(idle);
    m_submit->setEnabled(idle);
}
