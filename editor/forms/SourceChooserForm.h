#pragma once

#include "editor/forms/FolderTreeModel.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;
class QTreeView;

namespace sv::editor::forms {

// The text box of "Ajout manuel..." and "Créer dossier": true with the typed text when the user
// validated it. French buttons, whatever translations the system has.
bool askFolderText(QWidget *parent, const QString &title, const QString &prompt, QString *text);

// "Sélection de dossier(s) source(s)": the folder tree with check boxes. It works on the
// wizard's source list: the wizard gives its list, and after "OK" (or "Ajout manuel...")
// takes sourceList() back.
class SourceChooserForm : public QDialog
{
    Q_OBJECT

public:
    explicit SourceChooserForm(QWidget *parent = nullptr);
    SourceChooserForm(const QList<FolderRoot> &roots, QWidget *parent);

    // Synchronisation allows one source only.
    void setSingleSourceOnly(bool on) { m_singleOnly = on; }
    void setSourceList(const QStringList &sources) { m_sources = sources; }
    QStringList sourceList() const { return m_sources; }

    FolderTreeModel *model() const { return m_model; }
    QTreeView *tree() const { return m_tree; }

    // Whether the list holds the folder already: the same text, or a text that differs only in
    // letter case and names the same folder (a FAT or SMB volume, a link).
    static bool listHolds(const QStringList &list, const QString &folder);

public Q_SLOTS:
    void accept() override;

private:
    void addManually();

    FolderTreeModel *m_model;
    QTreeView *m_tree;
    QCheckBox *m_showHidden;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_manual;
    QStringList m_sources;
    bool m_singleOnly = false;
};

} // namespace sv::editor::forms
