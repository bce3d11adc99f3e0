#include "FolderTreeView.h"

#include "FolderTreeModel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTreeView>

namespace sv::editor::forms {

QTreeView *makeFolderTreeView(FolderTreeModel *model, QWidget *parent)
{
    auto *tree = new QTreeView(parent);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderHidden(true);
    tree->setModel(model);
    // Deep folders keep their whole names: the tree scrolls sideways instead of cutting them.
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    return tree;
}

QCheckBox *makeShowHiddenBox(FolderTreeModel *model, QWidget *parent)
{
    auto *box = new QCheckBox(QStringLiteral("Afficher les dossiers cachés"), parent);
    box->setObjectName(QStringLiteral("showHidden"));
    QObject::connect(box, &QCheckBox::toggled, model, &FolderTreeModel::setShowHidden);
    return box;
}

} // namespace sv::editor::forms
