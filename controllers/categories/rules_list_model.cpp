/*
 * Flattens the two parts of the rules tab into one list of rows and turns each new version into
 * the smallest single block of removed and inserted rows. setParts() builds the new rows, compares
 * their keys with the old ones from both ends, replaces the middle and refreshes the rest. The
 * lookups and data() read the resulting rows, where a rule is present only in rows of the rule
 * kind.
 */
#include "controllers/categories/rules_list_model.h"

#include <algorithm>

RulesListModel::RulesListModel(QObject* parent) : QAbstractListModel(parent) {}

QString RulesListModel::Row::key() const {
    // An own rule with id r1 gives "or1" and a default one "dr1". Captions and empty texts begin
    // with other letters, so they never equal a rule's key.
    const QChar part = own ? u'o' : u'd';
    switch (kind) {
    case Kind::caption:
        return QStringLiteral("caption ") + part;
    case Kind::empty:
        return QStringLiteral("empty ") + part;
    case Kind::rule:
        break;
    }
    return part + rule->rule.id.value_or(QString());
}

void RulesListModel::appendPart(std::vector<Row>& rows, Part part, bool own) {
    rows.push_back(Row{.kind = Kind::caption, .own = own, .text = std::move(part.caption), .rule = {}});
    for (RuleRow& rule : part.rows)
        rows.push_back(Row{.kind = Kind::rule, .own = own, .text = {}, .rule = std::move(rule)});
    // The loop moved the rows' contents out but left the vector's size alone, so empty() still
    // tells whether the part had any.
    if (part.rows.empty())
        rows.push_back(Row{.kind = Kind::empty, .own = own, .text = std::move(part.emptyText), .rule = {}});
}

void RulesListModel::setParts(Part own, Part defaults) {
    std::vector<Row> next;
    // Room for two captions and up to two empty texts besides the rules.
    next.reserve(own.rows.size() + defaults.rows.size() + 4);
    appendPart(next, std::move(own), true);
    appendPart(next, std::move(defaults), false);

    // The rows the change leaves alone at both ends; what lies between is removed and inserted.
    const int oldCount = int(m_rows.size());
    const int newCount = int(next.size());
    int head = 0;
    while (head < oldCount && head < newCount && m_rows[size_t(head)].key() == next[size_t(head)].key())
        ++head;
    // Limited to what the head left over, so no row counts twice. With old keys A B C and new keys
    // A X B C, the head is 1 and the tail 2: nothing is removed and X is inserted at row 1.
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           m_rows[size_t(oldCount - 1 - tail)].key() == next[size_t(newCount - 1 - tail)].key())
        ++tail;
    // Removal comes first, so the insertion can use the same head position. Each change to m_rows
    // stays between its begin and end calls, as views rely on the announced row numbers.
    if (oldCount - tail > head) {
        beginRemoveRows(QModelIndex(), head, oldCount - tail - 1);
        m_rows.erase(m_rows.begin() + head, m_rows.begin() + (oldCount - tail));
        endRemoveRows();
    }
    if (newCount - tail > head) {
        beginInsertRows(QModelIndex(), head, newCount - tail - 1);
        m_rows.insert(m_rows.begin() + head, std::make_move_iterator(next.begin() + head),
                      std::make_move_iterator(next.begin() + (newCount - tail)));
        endInsertRows();
    }
    // The rows kept may show other texts (a count, a language, a category's new name or colour).
    for (int i = 0; i < newCount; ++i)
        if (i < head || i >= newCount - tail)
            m_rows[size_t(i)] = std::move(next[size_t(i)]);
    if (newCount > 0)
        emit dataChanged(index(0), index(newCount - 1));
}

const RuleRow* RulesListModel::ruleAt(int row) const {
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].kind != Kind::rule)
        return nullptr;
    // Points into m_rows, so it is good only until the next setParts().
    return &*m_rows[size_t(row)].rule;
}

int RulesListModel::rowOfRule(const QString& id, bool own) const {
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& row) {
        // A rule without an id matches no text, not even an empty one.
        return row.kind == Kind::rule && row.own == own && row.rule->rule.id == id;
    });
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

int RulesListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RulesListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    // These roles are answered for every kind of row; the second switch needs a rule.
    switch (role) {
    case TextRole:
        return row.kind == Kind::rule ? row.rule->categoryName : row.text;
    case KindRole:
        return int(row.kind);
    case OwnRole:
        return row.own;
    case SecondPartRole:
        return !row.own && row.kind == Kind::caption;
    default:
        break;
    }
    if (!row.rule)
        return {};
    const RuleRow& rule = *row.rule;
    switch (role) {
    case RuleIdRole:
        return rule.rule.id.value_or(QString());
    case PriorityBadgeRole:
        return rule.priorityBadge;
    case CategoryColorRole:
        return rule.categoryColor;
    case CriteriaRole:
        return rule.criteria;
    case OverriddenRole:
        return rule.overridden;
    case Qt::AccessibleTextRole:
        return rule.accessibleName;
    case Qt::AccessibleDescriptionRole:
        return rule.accessibleDescription;
    default:
        return {};
    }
}
