#pragma once

class QCheckBox;
class QTreeView;
class QWidget;

namespace sv::editor::forms {

class FolderTreeModel;

// The parts both folder choosers show the same way: the tree over a folder model, sized to its
// names, and the box that shows or hides the hidden folders.
QTreeView *makeFolderTreeView(FolderTreeModel *model, QWidget *parent);
QCheckBox *makeShowHiddenBox(FolderTreeModel *model, QWidget *parent);

} // namespace sv::editor::forms
