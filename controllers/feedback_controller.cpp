#include "controllers/feedback_controller.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/log/app_logger.h"
#include "providers/service_providers.h"
#include "services/feedback/feedback_service.h"

#include <QPointer>

FeedbackController::FeedbackController(ProviderContainer& container,
                                       std::function<std::shared_ptr<const Translations>()> translations,
                                       QObject* parent)
    : QObject(parent), m_container(container), m_translations(std::move(translations)) {}

std::shared_ptr<const Translations> FeedbackController::texts() const {
    return m_translations ? m_translations() : t();
}

void FeedbackController::setKind(FeedbackCategory kind) {
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit changed();
}

void FeedbackController::setIncludeContext(bool include) {
    if (m_includeContext == include)
        return;
    m_includeContext = include;
    emit changed();
}

void FeedbackController::messageEdited(const QString& message) {
    if (!m_errorText || message.trimmed().isEmpty() || *m_errorText != texts()->feedback.validation_empty())
        return;
    m_errorText.reset();
    emit changed();
}

QCoro::Task<void> FeedbackController::submit(QString message) {
    QPointer<FeedbackController> self(this);
    if (m_submitting)
        co_return;
    const auto strings = texts();
    if (message.trimmed().isEmpty()) {
        m_errorText = strings->feedback.validation_empty();
        emit changed();
        co_return;
    }
    m_submitting = true;
    m_errorText.reset();
    emit changed();
    // Read at each press: after the local data was cleared it is the service of the new repository.
    const std::shared_ptr<FeedbackService> service = m_container.read(feedbackServiceProvider);
    bool failed = false;
    try {
        co_await service->submit(m_kind, m_includeContext, message);
    } catch (...) {
        AppLogger::warning(kTag, QStringLiteral("Feedback submission failed"),
                           ErrorInfo::fromCurrentException());
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        m_errorText = strings->feedback.submit_failed();
    else
        m_submitted = true;
    m_submitting = false;
    emit changed();
}
