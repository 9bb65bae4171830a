/*
 * Feeds the dialogs that import cards from outside services, using one table of sources and one
 * controller that works for whichever source it is given. The controller mirrors two read models,
 * the importable cards and the ids already imported, and derives the body state and the rows from
 * them on request. importSelected() hands copies of the cards and the importer to a static
 * coroutine, which shares just the set of checks with the dialog. That is why an import can go on
 * after the dialog closes.
 */
#include "controllers/calendar/backlog_import_controller.h"

#include "i18n/translations.h"
#include "providers/integration_providers.h"
#include "providers/integration_read_models.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "services/tasks/task_service.h"

#include <QPointer>

namespace BacklogImportSources {

namespace {

// Stores the addresses of the two providers, so they must be long-lived objects and not
// temporaries. The texts are kept as member function pointers and called with the translations
// given at that moment, so a title follows the language.
BacklogImportSource make(const char* id, const FutureProvider<std::vector<ExternalTaskCard>>& cards,
                         const FutureProvider<std::set<QString>>& imported,
                         QString (TranslationsCalendar::*title)() const,
                         QString (TranslationsCalendar::*label)() const) {
    return {QString::fromLatin1(id), &cards, &imported,
            [title](const Translations& texts) { return (texts.calendar.*title)(); },
            [label](const Translations& texts) { return (texts.calendar.*label)(); }};
}

} // namespace

const std::vector<BacklogImportSource>& all() {
    using C = TranslationsCalendar;
    static const std::vector<BacklogImportSource> sources{
        make("github", githubImportableCardsProvider, githubImportedCardIdsProvider,
             &C::import_dialog_title_github, &C::import_from_github_button),
        make("asana", asanaImportableCardsProvider, asanaImportedCardIdsProvider,
             &C::import_dialog_title_asana, &C::import_from_asana_button),
        make("monday", mondayImportableCardsProvider, mondayImportedCardIdsProvider,
             &C::import_dialog_title_monday, &C::import_from_monday_button),
        make("jira", jiraImportableCardsProvider, jiraImportedCardIdsProvider, &C::import_dialog_title_jira,
             &C::import_from_jira_button),
        make("linear", linearImportableCardsProvider, linearImportedCardIdsProvider,
             &C::import_dialog_title_linear, &C::import_from_linear_button),
        make("todoist", todoistImportableCardsProvider, todoistImportedCardIdsProvider,
             &C::import_dialog_title_todoist, &C::import_from_todoist_button),
        make("notion", notionImportableCardsProvider, notionImportedCardIdsProvider,
             &C::import_dialog_title_notion, &C::import_from_notion_button),
        make("slack", slackImportableCardsProvider, slackImportedCardIdsProvider,
             &C::import_dialog_title_slack, &C::import_from_slack_button),
        make("teams", teamsImportableCardsProvider, teamsImportedCardIdsProvider,
             &C::import_dialog_title_teams, &C::import_from_teams_button),
        make("gmail", gmailImportableCardsProvider, gmailImportedCardIdsProvider,
             &C::import_dialog_title_gmail, &C::import_from_gmail_button),
    };
    return sources;
}

// Gives a copy, so the caller may move or keep it; the pointers inside still refer to the shared
// providers. An unknown id gives nullopt.
std::optional<BacklogImportSource> find(const QString& id) {
    for (const BacklogImportSource& source : all())
        if (source.id == id)
            return source;
    return std::nullopt;
}

} // namespace BacklogImportSources

// Both provider pointers in the source must be set, as they are read here. Each importer function
// is defaulted on its own, so a caller may replace one and keep the other. The defaults capture
// the container and not the controller, so they work after it is gone as long as the container
// lives.
BacklogImportController::BacklogImportController(BacklogImportSource source, ScreenContext context,
                                                 Importer importer, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_context(std::move(context)),
      m_importer(std::move(importer)) {
    ProviderContainer& c = *m_context.container;
    // The service and the refresh counter are read when an import starts.
    if (!m_importer.importCard)
        m_importer.importCard = [container = &c](ExternalTaskCard card) -> QCoro::Task<void> {
            std::shared_ptr<TaskService> service = container->read(taskServiceProvider);
            co_await service->importExternalCard(std::move(card));
        };
    if (!m_importer.refresh)
        m_importer.refresh = [container = &c] {
            container->read(dashboardRefreshProvider.notifier())->triggerRefresh();
        };
    const QPointer<BacklogImportController> self(this);
    // The first values are read directly and emit nothing; changed() comes with later ones.
    m_cards = c.read(*m_source.cards);
    m_imported = c.read(*m_source.importedIds);
    m_subscriptions.push_back(c.listen(*m_source.cards, [self](const auto&, const auto& next) {
        if (self) {
            self->m_cards = next;
            emit self->changed();
        }
    }));
    m_subscriptions.push_back(c.listen(*m_source.importedIds, [self](const auto&, const auto& next) {
        if (self) {
            self->m_imported = next;
            emit self->changed();
        }
    }));
}

BacklogImportController::~BacklogImportController() = default;

// A failure shows as an error until a retry starts, then as loading until the retry ends. A plain
// reload that still has its last list goes on showing it, or the empty body if that list has no
// cards.
BacklogImportController::Body BacklogImportController::body() const {
    // A recomputation that keeps the last list shows that list.
    if (m_cards.hasError() && !m_cards.isLoading())
        return Body::error;
    const std::vector<ExternalTaskCard>* cards = m_cards.valueOrNull();
    if (!cards || (m_cards.isLoading() && m_cards.hasError()))
        return Body::loading;
    return cards->empty() ? Body::empty : Body::list;
}

QString BacklogImportController::errorText() const {
    return m_cards.errorText();
}

std::vector<BacklogImportController::Row> BacklogImportController::rows() const {
    std::vector<Row> rows;
    const std::vector<ExternalTaskCard>* cards = m_cards.valueOrNull();
    if (!cards)
        return rows;
    // The imported ids count as none while they load or failed.
    const std::set<QString>* imported = m_imported.hasError() ? nullptr : m_imported.valueOrNull();
    const QString importedLabel = m_context.texts()->calendar.import_dialog_imported_label();
    for (const ExternalTaskCard& card : *cards) {
        Row row;
        row.id = card.id;
        row.title = card.title;
        row.imported = imported && imported->count(card.id);
        // An imported card shows as checked without being in m_selected, so it does not by itself
        // make canImport() true.
        row.checked = row.imported || m_selected->count(card.id);
        row.subtitle = row.imported ? importedLabel : card.context.value_or(QString());
        rows.push_back(std::move(row));
    }
    return rows;
}

void BacklogImportController::setChecked(const QString& cardId, bool checked) {
    // Changes the shared set in place. Replacing the pointer instead would cut off a running walk,
    // which reads the same set.
    if (checked)
        m_selected->insert(cardId);
    else
        m_selected->erase(cardId);
    emit changed();
}

QCoro::Task<void> BacklogImportController::importSelected() {
    // A captureless lambda gives a task that is already finished, so the caller can await the
    // result either way.
    if (!canImport())
        return []() -> QCoro::Task<void> { co_return; }();
    // Disabled before anything is awaited, so a second press starts nothing.
    m_importing = true;
    m_importError.clear();
    emit changed();
    const std::vector<ExternalTaskCard>* cards = m_cards.valueOrNull();
    // The list is copied because m_cards can be replaced by a new value while the import is
    // waiting.
    std::vector<ExternalTaskCard> list = cards ? *cards : std::vector<ExternalTaskCard>();
    return walk(QPointer<BacklogImportController>(this), m_importer, std::move(list), m_selected);
}

// Goes through the list in the service's order, not the order of checking: with A, B and C listed
// and C checked before A, A is imported first, then C. If A, B and C are checked and B fails, A is
// stored, C is not tried, and the refresh still runs once.
QCoro::Task<void> BacklogImportController::walk(QPointer<BacklogImportController> self, Importer importer,
                                                std::vector<ExternalTaskCard> cards,
                                                std::shared_ptr<std::set<QString>> selected) {
    std::exception_ptr failure;
    try {
        for (ExternalTaskCard& card : cards) {
            // A check changed during the walk counts for the cards not reached yet.
            if (!selected->count(card.id))
                continue;
            // The card may be moved out because the list belongs to this frame. The importer is
            // also held by value here, so its callables live as long as the task they started.
            co_await importer.importCard(std::move(card));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The cards imported before a failure are stored: they show either way.
    importer.refresh();
    if (failure) {
        // The dialog stays open, says what went wrong and lets the user try again.
        if (self) {
            self->m_importing = false;
            // In the text form the list's own failure shows.
            self->m_importError = AsyncValue<bool>::error(failure).errorText();
            emit self->changed();
        }
        std::rethrow_exception(failure);
    }
    // The dialog may have been closed while the cards were imported.
    if (self)
        emit self->finished();
}
