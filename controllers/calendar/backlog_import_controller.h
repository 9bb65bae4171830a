#pragma once

#include "controllers/screen_context.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"
#include "services/integrations/external_task_card.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class Translations;

// One outside service whose cards are imported one by one into the backlog: its id (also the
// `provider` of its cards), its two read models and its dialog's title.
struct BacklogImportSource {
    QString id;
    const FutureProvider<std::vector<ExternalTaskCard>>* cards;
    const FutureProvider<std::set<QString>>* importedIds;
    std::function<QString(const Translations&)> title;
    std::function<QString(const Translations&)> launcherLabel;

    QString rowKey(const QString& cardId) const { return id + QStringLiteral("-card-") + cardId; }
    QString importKey() const { return id + QStringLiteral("-import-selected"); }
};

namespace BacklogImportSources {
// The ten services with an import dialog, in the order of their launcher buttons.
const std::vector<BacklogImportSource>& all();
std::optional<BacklogImportSource> find(const QString& id);
} // namespace BacklogImportSources

// The logic of one import dialog: the checklist of a service's importable cards, which are already in
// the backlog, the user's checks, and the import of the checked cards in the service's order followed
// by one refresh. The import holds what it needs, so it completes even when the dialog is closed
// meanwhile; only the closing step needs the dialog.
class BacklogImportController : public QObject {
    Q_OBJECT
  public:
    enum class Body { loading, error, empty, list };
    struct Row {
        QString id;
        QString title;
        QString subtitle;
        bool imported = false;
        bool checked = false;
    };

    // How the checked cards are imported; by default the task service's import and the refresh counter.
    struct Importer {
        std::function<QCoro::Task<void>(ExternalTaskCard)> importCard;
        std::function<void()> refresh;
    };

    BacklogImportController(BacklogImportSource source, ScreenContext context, Importer importer = {},
                            QObject* parent = nullptr);
    ~BacklogImportController() override;

    const BacklogImportSource& source() const { return m_source; }
    Body body() const;
    QString errorText() const;
    // One row per card in the service's order; nothing is sorted or filtered.
    std::vector<Row> rows() const;
    void setChecked(const QString& cardId, bool checked);
    const std::set<QString>& selectedIds() const { return *m_selected; }
    bool importing() const { return m_importing; }
    bool canImport() const { return !m_importing && !m_selected->empty(); }

    // Imports the checked cards one after another, then refreshes once and reports `finished`. A
    // failed import stops the walk, still refreshes (the cards before it are stored), keeps the
    // dialog open with the import possible again and its error in `importErrorText`, and then
    // reaches the caller.
    QCoro::Task<void> importSelected();
    // The error of the last import, when it failed; empty otherwise.
    QString importErrorText() const { return m_importError; }

  signals:
    void changed();
    // The import is over: the dialog closes.
    void finished();

  private:
    static QCoro::Task<void> walk(QPointer<BacklogImportController> self, Importer importer,
                                  std::vector<ExternalTaskCard> cards,
                                  std::shared_ptr<std::set<QString>> selected);

    BacklogImportSource m_source;
    ScreenContext m_context;
    Importer m_importer;
    AsyncValue<std::vector<ExternalTaskCard>> m_cards;
    AsyncValue<std::set<QString>> m_imported;
    std::shared_ptr<std::set<QString>> m_selected = std::make_shared<std::set<QString>>();
    bool m_importing = false;
    QString m_importError;
    std::vector<ProviderSubscription> m_subscriptions;
};
