#pragma once

#include <QList>

class QTreeView;

namespace sv::engine::forms {

// The column rule shared by the engine's lists: every column but the last is
// sized to its title and content when the list is first shown, the last one
// takes the rest of the width (its title at least, and its content up to an
// equal share of the width when the others would leave it less), and a width
// the user drags is kept for as long as the window lives (later refits leave
// that column alone).
//
// `minimumWidths` gives, per column, a width below which the first fit never
// goes (a list whose layout is fixed by design); missing entries mean none.
void applyColumnRule(QTreeView *view, const QList<int> &minimumWidths = {});

// Sizes the columns again after their content changed (types or icons
// loaded), leaving the columns the user resized alone. Does nothing for a
// view not yet shown: its first show fits it anyway.
void refitColumns(QTreeView *view);

} // namespace sv::engine::forms
