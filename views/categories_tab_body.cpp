/*
 * Switches a tab's body between its three load states, and clears a list layout from the top so
 * that its rows can be rebuilt.
 */
#include "views/categories_tab_body.h"

#include "widgets/load_state_stack.h"

#include <QBoxLayout>
#include <QWidget>

bool showTabLoadState(LoadStateStack& body, const TabLoadState& state) {
    switch (state.kind) {
    case TabLoadState::Kind::loading:
        body.showLoading();
        return false;
    case TabLoadState::Kind::failed:
        body.showFailure(state.errorText);
        return false;
    case TabLoadState::Kind::ready:
        body.showContent();
        return true;
    }
    return false;
}

void removeRowsLater(QBoxLayout& layout, int keep) {
    // With five items and `keep` at 1, item 0 is taken four times and the last item stays.
    while (layout.count() > keep) {
        QLayoutItem* item = layout.takeAt(0);
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
}
