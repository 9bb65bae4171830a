#pragma once

#ifndef Q_MOC_RUN // moc cannot read the C++20 concepts of the provider graph
#include "platform/providers/provider_container.h"
#endif
#include "services/feedback/feedback_category.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class Translations;

// The feedback panel's state: the kind, the include-context flag, the running submission, the error
// line and the confirmation. The entry goes through the feedback service, which stores it and queues
// it for the cloud under every storage preference. After a wait, the state changes only while the
// panel is still shown.
class FeedbackController : public QObject {
    Q_OBJECT
  public:
    static inline const QString kTag = QStringLiteral("FeedbackPanel");

    FeedbackController(ProviderContainer& container,
                       std::function<std::shared_ptr<const Translations>()> translations = {},
                       QObject* parent = nullptr);

    FeedbackCategory kind() const { return m_kind; }
    bool includeContext() const { return m_includeContext; }
    bool isSubmitting() const { return m_submitting; }
    bool isSubmitted() const { return m_submitted; }
    const std::optional<QString>& errorText() const { return m_errorText; }

    void setKind(FeedbackCategory kind);
    void setIncludeContext(bool include);
    // A blank message sets the validation text and stores nothing; a failure sets the failure text.
    QCoro::Task<void> submit(QString message);
    // The message as it is being typed: the complaint about a blank message goes once it is not blank
    // (a failed submission's text stays until the next press).
    void messageEdited(const QString& message);

  signals:
    void changed();

  private:
    std::shared_ptr<const Translations> texts() const;

    ProviderContainer& m_container;
    std::function<std::shared_ptr<const Translations>()> m_translations;
    FeedbackCategory m_kind = FeedbackCategory::bug;
    bool m_includeContext = true;
    bool m_submitting = false;
    bool m_submitted = false;
    std::optional<QString> m_errorText;
};
