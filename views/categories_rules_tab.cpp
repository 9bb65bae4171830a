#include "views/categories_rules_tab.h"

#include "controllers/categories/category_color.h"
#include "controllers/categories/rules_controller.h"
#include "controllers/categories/rules_list_model.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/dialog_frame.h"
#include "ui/theme_applier.h"
#include "views/categories_tab_body.h"
#include "views/rule_override_dialog.h"
#include "widgets/accessible_control.h"
#include "widgets/category_dot.h"
#include "widgets/load_state_stack.h"
#include "widgets/rules_list_delegate.h"
#include "widgets/tinted_icon.h"
#include "widgets/transparent_scroll_area.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCategoriesRulesTabTag = QStringLiteral("CategoriesView");

} // namespace

RulesTab::RulesTab(RulesController* controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("rules-tab-content"));
    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(24);

    auto* formScroll = new TransparentScrollArea;
    formScroll->setObjectName(QStringLiteral("rules-form"));
    formScroll->setContent(buildForm());
    columns->addWidget(formScroll, 4);

    columns->addWidget(buildList(), 6);

    m_body = new LoadStateStack(content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);

    connect(controller, &RulesController::changed, this, &RulesTab::syncLists);
    connect(controller, &RulesController::formChanged, this, &RulesTab::syncForm);
    retranslate();
    syncLists();
}

QLineEdit* RulesTab::addField(QVBoxLayout* layout, const QString& objectName, QLabel** caption) {
    *caption = new QLabel;
    (*caption)->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    layout->addWidget(*caption);
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setMinimumHeight(40);
    layout->addWidget(field);
    layout->addSpacing(6);
    return field;
}

QLabel* RulesTab::addError(QVBoxLayout* layout, const QString& objectName, int lines) {
    auto* error = new QLabel;
    error->setObjectName(objectName);
    error->setProperty(ThemeRole::property, QByteArray(ThemeRole::errorText));
    error->setWordWrap(true);
    error->setTextFormat(Qt::PlainText);
    reserveErrorLine(error, lines);
    error->hide();
    layout->addWidget(error);
    return error;
}

QListView* RulesTab::buildList() {
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("rules-lists"));
    m_list->setModel(m_controller->model());
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An empty list's text wraps: its height follows the width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // Also the list's keyboard: Tab reaches it, the arrows walk the rules, Delete and Enter act.
    m_delegate = new RulesListDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    connect(m_delegate, &RulesListDelegate::deleteClicked, this, [this](const QModelIndex& index) {
        if (const RuleRow* row = m_controller->model()->ruleAt(index.row()))
            fireAndForget(m_controller->deleteRule(row->rule), kCategoriesRulesTabTag,
                          QStringLiteral("Deleting the rule failed"));
    });
    connect(m_delegate, &RulesListDelegate::overrideClicked, this, [this](const QModelIndex& index) {
        if (const RuleRow* row = m_controller->model()->ruleAt(index.row()))
            openOverrideDialog(*row);
    });
    return m_list;
}

QWidget* RulesTab::buildForm() {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("rule-form-card"));
    card->setProperty(ThemeRole::property, QByteArray(ThemeRole::card));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(4);

    auto* headingRow = new QHBoxLayout;
    m_headingIcon = new QLabel;
    headingRow->addWidget(m_headingIcon);
    m_heading = new QLabel;
    m_heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    headingRow->addWidget(m_heading, 1);
    layout->addLayout(headingRow);
    layout->addSpacing(12);

    m_appName = addField(layout, QStringLiteral("rule-app-name-field"), &m_appCaption);
    m_urlDomain = addField(layout, QStringLiteral("rule-url-domain-field"), &m_domainCaption);
    m_regex = addField(layout, QStringLiteral("rule-window-regex-field"), &m_regexCaption);
    m_regexError = addError(layout, QStringLiteral("rule-regex-error"), 3); // a pattern's problem takes three

    m_targetCaption = new QLabel;
    m_targetCaption->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    layout->addWidget(m_targetCaption);
    m_target = new QComboBox;
    m_target->setObjectName(QStringLiteral("rule-target-category"));
    m_target->setMinimumHeight(40);
    // The field padding of the looks with deep fields leaves a 40 px choice less than a line of text
    // (its descenders cut off); the text is centred in the height instead.
    m_target->setStyleSheet(QStringLiteral("QComboBox { padding-top: 0px; padding-bottom: 0px; }"));
    layout->addWidget(m_target);
    m_categoryError = addError(layout, QStringLiteral("rule-category-error"), 1);
    layout->addSpacing(16);

    m_create = new QPushButton;
    m_create->setObjectName(QStringLiteral("rule-create-button"));
    m_create->setMinimumHeight(44);
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setAutoDefault(true); // Enter presses it as Space does
    layout->addWidget(m_create);

    connect(m_appName, &QLineEdit::textEdited, m_controller, &RulesController::setAppName);
    connect(m_urlDomain, &QLineEdit::textEdited, m_controller, &RulesController::setUrlDomain);
    connect(m_regex, &QLineEdit::textEdited, m_controller, &RulesController::setWindowTitleRegex);
    connect(m_target, &QComboBox::activated, m_controller, &RulesController::selectTargetCategory);
    connect(m_create, &QPushButton::clicked, this, &RulesTab::submit);
    // Enter in a field submits the form too.
    for (QLineEdit* field : {m_appName, m_urlDomain, m_regex})
        connect(field, &QLineEdit::returnPressed, this, &RulesTab::submit);

    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(card);
    holderLayout->addStretch();
    return holder;
}

void RulesTab::submit() {
    fireAndForget(m_controller->submitRuleForm(), kCategoriesRulesTabTag,
                  QStringLiteral("Creating the rule failed"));
}

void RulesTab::setTheme(const AppTheme& theme) {
    m_theme = theme;
    m_body->setSpinnerColor(theme.colors.primary);
    m_headingIcon->setPixmap(
        tintedIcon(QStringLiteral("playlist_add"), 22, theme.colors.primary, devicePixelRatioF()));
    // The choices keep their entries: their dots are the categories' own colours, whatever the look, and
    // entries emptied and filled again would take from under a screen reader the items it has read.
    m_delegate->setLook(ListCardLook::of(theme));
    m_list->viewport()->update();
}

void RulesTab::retranslate() {
    const auto texts = t();
    m_heading->setText(texts->categories.add_rule());
    m_appCaption->setText(texts->categories.app_name_label());
    m_domainCaption->setText(texts->categories.url_domain_label());
    m_regexCaption->setText(texts->categories.window_regex_label());
    m_targetCaption->setText(texts->categories.target_category());
    m_target->setPlaceholderText(texts->categories.target_category());
    m_create->setText(texts->categories.create_rule_btn());
    // The fields' captions are labels apart from them: a screen reader is told each field's own name.
    m_appName->setAccessibleName(texts->categories.app_name_label());
    m_urlDomain->setAccessibleName(texts->categories.url_domain_label());
    m_regex->setAccessibleName(texts->categories.window_regex_label());
    AccessibleRoles::setChoiceName(m_target, texts->categories.target_category());
    m_list->setAccessibleName(texts->categories.tab_rules());
    m_delegate->setTexts({texts->categories.overridden(), texts->categories.delete_tooltip(),
                          texts->categories.override_tooltip(),
                          texts->categories.rule_system_delete_refused(),
                          texts->categories.rule_overridden_delete_refused()});
    m_list->viewport()->update();
    syncForm();
}

void RulesTab::syncCategoryBox() {
    QStringList items;
    for (const Category& category : m_controller->categories())
        items << category.displayName + u'\n' + category.colorHex;
    const QSignalBlocker block(m_target);
    // Unchanged choices stay as they are, so a refresh does not close an open list.
    if (items != m_boxItems) {
        m_boxItems = items;
        m_target->clear();
        for (const Category& category : m_controller->categories())
            m_target->addItem(categoryMenuIcon(parseHexColor(category.colorHex)), category.displayName);
    }
    m_target->setCurrentIndex(m_controller->targetCategoryIndex());
}

void RulesTab::syncForm() {
    // Only what the controller changed (a cleared form): typing is never overwritten while it happens.
    for (auto [field, text] :
         {std::pair{m_appName, m_controller->appName()}, std::pair{m_urlDomain, m_controller->urlDomain()},
          std::pair{m_regex, m_controller->windowTitleRegex()}})
        if (field->text() != text)
            field->setText(text);
    if (m_target->currentIndex() != m_controller->targetCategoryIndex())
        m_target->setCurrentIndex(m_controller->targetCategoryIndex());
    showFieldError(m_regexError, m_controller->regexError(), {m_regex});
    showFieldError(m_categoryError, m_controller->categoryError(), {m_target});
}

void RulesTab::syncLists() {
    // The rows follow the controller's model by themselves; here only what lies around them.
    if (!showTabLoadState(*m_body, m_controller->loadState()))
        return;
    // A refresh may have renamed or recoloured a category as well as added one.
    syncCategoryBox();
}

RuleOverrideDialog* RulesTab::overrideDialog() const {
    return m_dialog;
}

void RulesTab::openOverrideDialog(const RuleRow& row) {
    if (m_dialog)
        return;
    m_dialog =
        new RuleOverrideDialog(row.rule, m_controller->categories(), m_controller->context(), m_theme, this);
    // The keyboard goes back to the list it came from once the dialog is done.
    // Once the dialog's window is gone, so that the list's window is the active one again.
    connect(m_dialog, &QDialog::finished, m_list, [list = m_list] {
        QTimer::singleShot(0, list, [list] {
            list->activateWindow();
            list->setFocus(Qt::OtherFocusReason);
        });
    });
    m_dialog->open();
}
