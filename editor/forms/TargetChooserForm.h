#pragma once

#include "editor/forms/FolderTreeModel.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTreeView;

namespace sv::editor::forms {

// "Sélection du dossier cible": the folder tree with folder creation. Its result is one path;
// wasCancelled() tells that there is none (cancelled, or "OK" with no folder selected), and the
// wizard then keeps its target.
class TargetChooserForm : public QDialog
{
    Q_OBJECT

public:
    explicit TargetChooserForm(QWidget *parent = nullptr);
    TargetChooserForm(const QList<FolderRoot> &roots, QWidget *parent);

    bool wasCancelled() const { return m_cancelled; }
    QString result() const { return m_result; }

    FolderTreeModel *model() const { return m_model; }
    QTreeView *tree() const { return m_tree; }

    // The folder made by "Créer dossier" when nothing is selected: the desktop.
    static QString defaultCreationFolder();

public Q_SLOTS:
    void accept() override;
    void reject() override;

private:
    void addManually();
    void createFolder();

    FolderTreeModel *m_model;
    QTreeView *m_tree;
    QCheckBox *m_showHidden;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_manual;
    QPushButton *m_create;
    QString m_result;
    bool m_cancelled = true;
};

} // namespace sv::editor::forms
