#pragma once

#include "views/root_view.h"

// The application's own screens and services for the root view, all taken from the provider graph.
RootView::Wiring productionRootWiring();
