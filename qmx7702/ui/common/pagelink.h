#pragma once
#include <QLabel>

// The page name at the left of a page's top bar, drawn as a link: clicking it opens the page's
// menu, which the page handles through an event filter on the label.
QLabel* CreatePageLink(const QString& caption, QWidget* parent);
