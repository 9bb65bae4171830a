#pragma once

#include "controllers/categories/rule_row.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

// The rules tab's two lists as the one list the view scrolls: the caption of the user's own rules, their
// rows (or the text saying there are none), then the caption of the default rules and their rows (or
// theirs). A change keeps the rows that stay where they are: only the rows added or removed are inserted
// or removed, and the rest is told that its data changed, so an open list keeps its place.
class RulesListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum class Kind { caption, rule, empty };
    enum Role {
        TextRole = Qt::DisplayRole, // the caption, the empty text, or the rule's category name
        KindRole = Qt::UserRole + 1,
        RuleIdRole,
        PriorityBadgeRole, // "P7"
        CategoryColorRole,
        CriteriaRole, // one chip text per set criterion
        OwnRole,
        OverriddenRole,
        // True for the first row of the default rules' part (its caption): a gap above it.
        SecondPartRole,
        // A rule's Qt::AccessibleTextRole and Qt::AccessibleDescriptionRole come from its row; a
        // caption or an empty text is read as shown.
    };

    // One part: its caption, its rows by priority, and the text shown when it has none.
    struct Part {
        QString caption;
        std::vector<RuleRow> rows;
        QString emptyText;
    };

    explicit RulesListModel(QObject* parent = nullptr);

    void setParts(Part own, Part defaults);

    // The rule shown in `row`; null for a caption or an empty text.
    const RuleRow* ruleAt(int row) const;
    // The row showing the rule with this id in the own part (or the default part); -1 when none.
    int rowOfRule(const QString& id, bool own) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    struct Row {
        Kind kind = Kind::caption;
        bool own = true;
        QString text;                // caption or empty text
        std::optional<RuleRow> rule; // for a rule's row
        // What the row stands for across changes: its part and kind, and for a rule its id.
        QString key() const;
    };
    static void appendPart(std::vector<Row>& rows, Part part, bool own);

    std::vector<Row> m_rows;
};
