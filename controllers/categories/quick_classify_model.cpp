/*
 * Turns a list of app or website names into searchable rows, each with the category the tracker's
 * engine gives it. Items, their lower-cased forms and their worked-out answers are parallel lists
 * addressed by item index, while m_rows holds the item indexes that pass the search, so a row
 * number must go through m_rows first. New items or a new query reset the model; a new
 * classification only signals rows. Answers are worked out on demand in resolvedAt, which drops
 * them all when the engine source returns another engine.
 */
#include "controllers/categories/quick_classify_model.h"

#include "controllers/categories/category_color.h"

#include <algorithm>

QuickClassifyModel::QuickClassifyModel(RuleField field, QObject* parent)
    : QAbstractListModel(parent), m_field(field) {}

void QuickClassifyModel::setItems(const QStringList& items) {
    if (items == m_items)
        return;
    beginResetModel();
    m_items = items;
    m_lowerItems.clear();
    m_lowerItems.reserve(items.size());
    for (const QString& item : items)
        m_lowerItems.push_back(item.toLower());
    // Answers are stored by position, so a new list would pair the old ones with other items; all
    // are emptied and worked out again on demand.
    m_resolved.assign(items.size(), std::nullopt);
    m_rows.clear();
    for (int i = 0; i < int(m_items.size()); ++i)
        if (m_lowerItems[i].contains(m_query))
            m_rows.push_back(i);
    endResetModel();
}

void QuickClassifyModel::setQuery(const QString& text) {
    const QString query = text.trimmed().toLower();
    if (query == m_query)
        return;
    const QString previous = std::exchange(m_query, query);
    refilter(previous);
}

void QuickClassifyModel::refilter(const QString& previousQuery) {
    beginResetModel();
    // Typing on narrows the list: only the rows listed now can still match.
    std::vector<int> candidates;
    // From "you" to "yout", every match of the new text also contains the old one, so searching
    // m_rows is enough. From "yout" back to "you", or to "git", hidden items may match and all are
    // searched. An empty previous query is contained in any text, and m_rows then already lists
    // every item.
    const bool narrowing = m_query.contains(previousQuery);
    if (!narrowing) {
        candidates.resize(m_items.size());
        for (int i = 0; i < int(candidates.size()); ++i)
            candidates[i] = i;
    }
    const std::vector<int>& from = narrowing ? m_rows : candidates;
    // `from` may refer to m_rows itself, so the result is gathered apart and moved in only after
    // the loop.
    std::vector<int> rows;
    rows.reserve(from.size());
    for (int i : from)
        if (m_lowerItems[i].contains(m_query))
            rows.push_back(i);
    m_rows = std::move(rows);
    endResetModel();
}

namespace {
// Past this many rows worked out (the user scrolled through most of a long list), working them all out
// again to compare would cost more than repainting the rows on screen.
constexpr int kRowsCompared = 256;
} // namespace

bool QuickClassifyModel::Resolved::sameAnswer(const Resolved& other) const {
    // The colour is the category's; without one, the fallback.
    const QString none;
    // Names are compared instead of pointers, since a rebuilt engine may hand out other objects
    // for the same category. The bool test keeps "no category" apart from a category with an empty
    // name.
    return (category ? category->displayName : none) == (other.category ? other.category->displayName : none) &&
           bool(category) == bool(other.category) && color == other.color && mappedIndex == other.mappedIndex;
}

void QuickClassifyModel::setClassification(Classification classification) {
    const QSet<QString> overriddenBefore = std::exchange(m_overridden, {});
    const std::vector<std::optional<Resolved>> before = std::exchange(m_resolved, {});
    m_classification = std::move(classification);
    // Without a user id no rule counts as an override. The set holds lower-cased values, which is
    // why lookups use m_lowerItems.
    if (m_classification.userId)
        for (const TrackingRule& rule : m_classification.rules) {
            const auto& value = m_field == RuleField::appName ? rule.appName : rule.urlDomain;
            if (value && rule.userId == m_classification.userId &&
                isSingleCriterionMatch(rule, m_field, *value))
                m_overridden.insert(value->toLower());
        }
    // The span only borrows the caller's rules, so it is dropped here and cannot be read after
    // they are gone.
    m_classification.rules = {};
    // The first category of each name: walked backwards, the earlier one replaces the later.
    m_categoryIndexByName.clear();
    for (int i = int(m_classification.categories.size()) - 1; i >= 0; --i)
        m_categoryIndexByName.insert(m_classification.categories[i].displayName, i);
    m_resolved.assign(m_items.size(), std::nullopt);
    if (m_rows.empty())
        return;
    const auto seen = std::count_if(before.begin(), before.end(), [](const auto& slot) { return slot.has_value(); });
    if (seen > kRowsCompared) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    // A rule change refreshes every read model: most rows answer as before and need no repaint.
    int from = -1;
    // Runs one step past the last row, where `differs` stays false, to close a run that reaches
    // the end: with five rows and rows 2 to 4 changed, step 5 emits dataChanged for 2 to 4.
    for (int row = 0; row <= int(m_rows.size()); ++row) {
        bool differs = false;
        if (row < int(m_rows.size())) {
            const int item = m_rows[row];
            const QString& lower = m_lowerItems[item];
            differs = overriddenBefore.contains(lower) != m_overridden.contains(lower) ||
                      (before[item] && !before[item]->sameAnswer(resolvedAt(item)));
        }
        if (differs && from < 0)
            from = row;
        if (!differs && from >= 0) {
            emit dataChanged(index(from), index(row - 1));
            from = -1;
        }
    }
}

const QuickClassifyModel::Resolved& QuickClassifyModel::resolvedAt(int item) const {
    if (m_engineSource) {
        // A new engine makes every row's answer old.
        if (auto current = m_engineSource(); current != m_classification.engine) {
            m_classification.engine = std::move(current);
            m_resolved.assign(m_items.size(), std::nullopt);
        }
    }
    // Taken after the engine check, because the assign there invalidates references into
    // m_resolved. The reference returned to the caller likewise lasts only until m_resolved is
    // next reassigned.
    std::optional<Resolved>& slot = m_resolved[item];
    if (slot)
        return *slot;
    Resolved resolved;
    if (const auto& engine = m_classification.engine) {
        const QString& name = m_items[item];
        resolved.category =
            m_field == RuleField::appName ? engine->resolve(name, QString()) : engine->resolveDomain(name);
    }
    if (resolved.category) {
        resolved.color = parseHexColor(resolved.category->colorHex);
        // Stays -1 when the engine's category has a name that the drop-down's list does not hold.
        resolved.mappedIndex = m_categoryIndexByName.value(resolved.category->displayName, -1);
    } else {
        resolved.color = QColor::fromRgba(kFallbackCategoryColor);
    }
    slot = std::move(resolved);
    return *slot;
}

void QuickClassifyModel::setRowTexts(RowTexts texts) {
    m_texts = std::move(texts);
    // The answers are kept, as the texts do not influence them; an empty list has no last row to
    // signal.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

QString QuickClassifyModel::itemAt(int row) const {
    if (row < 0 || row >= int(m_rows.size()))
        return QString();
    return m_items[m_rows[row]];
}

int QuickClassifyModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QuickClassifyModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const int item = m_rows[index.row()];
    switch (role) {
    case NameRole:
        return m_items[item];
    case AvatarLetterRole:
        return m_items[item].isEmpty() ? QStringLiteral("?") : m_items[item].left(1).toUpper();
    case OverriddenRole:
        return m_overridden.contains(m_lowerItems[item]);
    case HasCategoryRole:
        return resolvedAt(item).category != nullptr;
    case CategoryNameRole: {
        const auto& category = resolvedAt(item).category;
        return category ? category->displayName : QString();
    }
    case CategoryColorRole:
        return resolvedAt(item).color;
    case MappedCategoryRole:
        return resolvedAt(item).mappedIndex;
    case Qt::AccessibleTextRole: {
        // The item, its category when there is one, and whose choice that is.
        QStringList parts{m_items[item]};
        if (const auto& category = resolvedAt(item).category)
            parts << category->displayName;
        parts << (m_overridden.contains(m_lowerItems[item]) ? m_texts.customOverride : m_texts.systemDefault);
        return parts.join(QStringLiteral(", "));
    }
    case Qt::AccessibleDescriptionRole:
        return m_overridden.contains(m_lowerItems[item]) ? m_texts.mapResetHint : m_texts.mapHint;
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickClassifyModel::roleNames() const {
    return {{NameRole, "name"},
            {AvatarLetterRole, "avatarLetter"},
            {HasCategoryRole, "hasCategory"},
            {CategoryNameRole, "categoryName"},
            {CategoryColorRole, "categoryColor"},
            {OverriddenRole, "overridden"},
            {MappedCategoryRole, "mappedCategory"}};
}
