/*
 * Serves the apps list and the websites list with the same code: a search field above a list whose
 * cards are painted by a delegate. Typed text goes to the controller as a query, and the result
 * comes back through the controller's model. Clicks on a card arrive as delegate signals with a
 * model index, are resolved to the item's name and end in mapItem or resetRow, which don't wait
 * for the result. Two stacks are nested: the outer one shows the load state or the content, the
 * inner one the list or the empty text.
 */
#include "views/categories_quick_classify_tab.h"

#include "widgets/accessible_control.h"

#include "controllers/categories/category_color.h"
#include "controllers/categories/quick_classify_controller.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/theme_applier.h"
#include "views/categories_tab_body.h"
#include "widgets/accessible_control.h"
#include "widgets/card_list_view.h"
#include "widgets/category_dot.h"
#include "widgets/load_state_stack.h"
#include "widgets/quick_classify_delegate.h"
#include "widgets/tinted_icon.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

const QString kCategoriesQuickClassifyTabTag = QStringLiteral("CategoriesView");
// Long enough for the turn that draws the new screen to come first.
constexpr std::chrono::milliseconds kClearButtonDelay(40);

// Decides the variant everywhere in this class: any field other than appName is treated as
// websites.
bool isApps(const QuickClassifyController* controller) {
    return controller->field() == RuleField::appName;
}

} // namespace

QuickClassifyTab::QuickClassifyTab(QuickClassifyController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    // Keeps the object names of the two variants apart, for example "apps-search-field" and
    // "websites-search-field".
    const QString prefix = isApps(controller) ? QStringLiteral("apps") : QStringLiteral("websites");
    setObjectName(prefix + QStringLiteral("-tab-content"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    m_search = new QLineEdit(this);
    m_search->setObjectName(prefix + QStringLiteral("-search-field"));
    // The clear button's icon is looked up in the icon theme the first time one is made, which can take
    // the window tens of milliseconds: it comes once the screen's first frame is drawn (not on the turn right
    // after the screen is made, which draws it), while the field is still empty.
    QTimer::singleShot(kClearButtonDelay, m_search,
                       [search = m_search] { search->setClearButtonEnabled(true); });
    m_search->setMinimumHeight(44);
    // Created with an empty icon because the tint depends on the theme; setTheme fills it in.
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    layout->addWidget(m_search);

    m_list = new CardListView;
    m_list->setObjectName(prefix + QStringLiteral("-list-view"));
    m_list->setModel(controller->model());
    m_list->setMouseTracking(true);
    // Clicking doesn't select a card, yet the view still has a current index for the arrow keys to
    // move.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Also the list's keyboard: Tab reaches it, the arrows walk the cards, Enter and Delete act.
    m_delegate = new QuickClassifyDelegate(!isApps(controller), m_list);
    // The view doesn't take ownership of a delegate; this one is freed because the list is its
    // parent.
    m_list->setItemDelegate(m_delegate);

    m_empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyIcon);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(prefix + QStringLiteral("-empty-text"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addStretch();

    m_listOrEmpty = new QStackedWidget;
    m_listOrEmpty->addWidget(m_list);
    m_listOrEmpty->addWidget(m_empty);
    m_body = new LoadStateStack(m_listOrEmpty, this);
    // The list area: the tour's last step on the apps tab.
    m_body->setObjectName(prefix + QStringLiteral("-list"));
    layout->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_controller->setQuery(text); });
    // Two signals are needed because a model reset can change the row count without a change of
    // load state. Row inserts and removals aren't listened to, so a new row count has to come with
    // a reset or with changed.
    connect(controller, &QuickClassifyController::changed, this, &QuickClassifyTab::syncState);
    connect(controller->model(), &QAbstractItemModel::modelReset, this, &QuickClassifyTab::syncEmpty);
    connect(m_delegate, &QuickClassifyDelegate::dropDownClicked, this,
            [this](const QModelIndex& index, const QPoint& below) { openMenu(index.row(), below); });
    connect(m_delegate, &QuickClassifyDelegate::resetClicked, this,
            [this](const QModelIndex& index) { resetRow(index.row()); });
    // No signal has arrived yet, so the first texts and the first state are fetched here, after
    // the widgets they touch exist. Colours and icons are still missing until setTheme is called.
    retranslate();
    syncState();
}

// Both conditions matter: the inner stack keeps its empty page current while the load state covers
// it, for instance when the model has no rows yet during loading.
bool QuickClassifyTab::isShowingEmptyText() const {
    return m_body->isShowingContent() && m_listOrEmpty->currentWidget() == m_empty;
}

void QuickClassifyTab::syncState() {
    showTabLoadState(*m_body, m_controller->loadState());
    // Runs whatever the load state is, so the inner page is already right when the content
    // appears.
    syncEmpty();
}

void QuickClassifyTab::syncEmpty() {
    m_listOrEmpty->setCurrentWidget(m_controller->model()->rowCount() == 0 ? m_empty : m_list);
}

// The delegate paints the cards itself, so it is given the new look and the viewport is repainted.
// The icons are tinted pixmaps and have to be made again for each theme.
void QuickClassifyTab::setTheme(const AppTheme& theme) {
    m_theme = theme;
    const ColorScheme& c = theme.colors;
    m_delegate->setLook(ListCardLook::of(theme));
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->viewport()->update();
    m_body->setSpinnerColor(c.primary);
    m_emptyIcon->setPixmap(
        tintedIcon(QStringLiteral("search_off"), 64, c.onSurfaceVariant, devicePixelRatioF()));
    m_searchIcon->setIcon(
        QIcon(tintedIcon(QStringLiteral("search"), 18, c.onSurfaceVariant, devicePixelRatioF())));
}

void QuickClassifyTab::retranslate() {
    const auto texts = t();
    const bool apps = isApps(m_controller);
    m_search->setPlaceholderText(apps ? texts->categories.search_hint()
                                      : texts->categories.search_websites_hint());
    m_emptyText->setText(apps ? texts->categories.no_apps_match() : texts->categories.no_websites_match());
    // Reads back the placeholder, so it has to follow setPlaceholderText; otherwise the field
    // would keep the name from the previous language.
    m_search->setAccessibleName(m_search->placeholderText());
    AccessibleRoles::nameFieldButtons(m_search, texts->categories.clear_search());
    m_list->setAccessibleName(apps ? texts->categories.tab_classifications()
                                   : texts->categories.tab_websites());
    // The texts are matched by position, so their order must follow the delegate's struct. They
    // are painted rather than held by widgets, hence the viewport update afterwards.
    m_delegate->setTexts({texts->categories.map_to(), texts->categories.custom_override(),
                          texts->categories.system_default(), texts->categories.reset_tooltip(),
                          texts->categories.item_default_delete_refused()});
    m_list->viewport()->update();
}

void QuickClassifyTab::openMenu(int row, const QPoint& at) {
    const QModelIndex index = m_controller->model()->index(row);
    // A position in the controller's categories, compared with i below to tick the current one.
    const int mapped = index.data(QuickClassifyModel::MappedCategoryRole).toInt();
    // What was clicked, as it was then: a refresh may reorder the rows while the menu is open.
    const QString item = m_controller->model()->itemAt(row);
    auto* menu = new QMenu(this);
    // popup returns while the menu is still open, so the menu lives on the heap and deletes itself
    // once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("category-menu"));
    const std::vector<Category>& categories = m_controller->categories();
    QAction* active = nullptr;
    for (int i = 0; i < int(categories.size()); ++i) {
        QAction* action = menu->addAction(categoryMenuIcon(parseHexColor(categories[i].colorHex)),
                                          categories[i].displayName);
        action->setCheckable(true);
        action->setChecked(i == mapped);
        // The first category is taken as a fallback and replaced if the mapped one turns up. With
        // four categories and mapped 2, active is set at 0, kept at 1, replaced at 2 and kept at
        // 3; if no position matches, it stays at the first.
        if (i == mapped || !active)
            active = action;
        // Item and category are captured by value, since the controller's list may be replaced
        // before an entry is picked.
        connect(action, &QAction::triggered, this,
                [this, item, category = categories[i]] { mapItem(item, category); });
    }
    menu->setMinimumWidth(QuickClassifyDelegate::kDropDownWidth);
    menu->popup(at);
    // The keys start from the current category (else the first): Up never jumps to the last one.
    menu->setActiveAction(active);
}

// Maps a row without opening the menu. A category index out of range is ignored: with four
// categories, 0 to 3 are accepted while -1 and 4 do nothing. The row is passed on unchecked.
void QuickClassifyTab::chooseCategory(int row, int categoryIndex) {
    const std::vector<Category>& categories = m_controller->categories();
    if (categoryIndex >= 0 && categoryIndex < int(categories.size()))
        mapItem(m_controller->model()->itemAt(row), categories[categoryIndex]);
}

// Shared end of the menu and chooseCategory. It takes the item's name rather than a row, because a
// row number may point to another item after a refresh.
void QuickClassifyTab::mapItem(const QString& item, const Category& category) {
    fireAndForget(m_controller->mapItem(item, category), kCategoriesQuickClassifyTabTag,
                  QStringLiteral("Mapping failed for ") + item);
}

void QuickClassifyTab::resetRow(int row) {
    // Resolved once up front, so the request and the failure message name the same item even if
    // the rows move meanwhile.
    const QString item = m_controller->model()->itemAt(row);
    fireAndForget(m_controller->resetItem(item), kCategoriesQuickClassifyTabTag,
                  QStringLiteral("Reset failed for ") + item);
}
