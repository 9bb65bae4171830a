#pragma once

#include "controllers/categories/categories_screen_context.h"

class LoadStateStack;
class QBoxLayout;

// Shows a tab's load state in its body: the spinner, the failure text, or the content. True when the
// content is shown.
bool showTabLoadState(LoadStateStack& body, const TabLoadState& state);

// Takes the rows out of a list layout, leaving the last `keep` items (a trailing stretch). The row widgets
// go later, not now: the click of a row's own button may have brought the rebuild.
void removeRowsLater(QBoxLayout& layout, int keep = 0);
