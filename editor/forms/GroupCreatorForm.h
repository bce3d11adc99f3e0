#pragma once

#include "editor/EditorCall.h"
#include "shared/GroupFile.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace sv::editor::forms {

class GroupListWidget;

// "Sarvio - Créateur de groupes": builds or edits a group file, an ordered list of jobs run one
// after the other, with its launch mode, the action after the group and the static schedule
// flags. A new group is saved where the user says in a save dialog opened in the call's folder;
// an edited group is written back into its own file.
class TGroupCreatorForm : public QDialog
{
    Q_OBJECT

public:
    explicit TGroupCreatorForm(const TGroupMakerCall &call, QWidget *parent = nullptr);
    ~TGroupCreatorForm() override;

    // Columns of the job list.
    enum Column
    {
        OrderColumn,
        NameColumn,
        SourceColumn,
        DestinationColumn,
        OwnerColumn,
        DescriptionColumn
    };

    QTreeWidget *list() const;
    // The list as it would be saved: each entry's path and check, in order.
    QList<shared::GroupEntry> entries() const;

    // "Ajouter" once the files are chosen: each one added at the end, checked, in order; the
    // first one refused stops the rest. Returns the number added.
    int addFiles(const QStringList &files);
    // "Supprimer": the current entry goes, the one above it becomes current, and the order
    // numbers follow.
    void removeCurrent();
    // The Delete key: every selected entry goes; the order numbers stay as they were.
    void removeSelected();
    // Moves the entries at `rows` (any order) before the entry at `before` (the end when it is
    // past the last entry or one of the rows moved), as a drop in the list does.
    void moveRows(const QList<int> &rows, int before);
    // A drop of the selected entries at a point of the list's viewport: before the entry under
    // it, or at the end below the last one.
    void dropSelectedAt(const QPoint &viewportPos);

    // "Enregistrer": true when the group was written (and the window closed).
    bool save();
    // The file the group was last written to.
    QString savedFile() const { return m_file; }

    static QString alreadyInGroupText();
    static QString unstorableNameText();
    static QString overwriteText();

    // Test seams: when set, the open dialog of "Ajouter" and the save dialog of a new group
    // return the hook's answer (empty: cancelled) instead of being shown. Both get the folder
    // the dialog would open in.
    using OpenFilesHook = std::function<QStringList(const QString &folder)>;
    using SaveFileHook = std::function<QString(const QString &folder)>;
    static void setOpenFilesHook(OpenFilesHook hook);
    static void setSaveFileHook(SaveFileHook hook);

private:
    void load(const QString &file);
    void appendEntry(const QString &path, bool checked);
    void renumber();
    void addClicked();
    QString askSaveFile();

    TGroupMakerCall m_call;
    QString m_file;
    QString m_addFolder;
    GroupListWidget *m_list = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QRadioButton *m_withoutMessage = nullptr;
    QRadioButton *m_withWindow = nullptr;
    QComboBox *m_actionAfter = nullptr;
    QCheckBox *m_onLaunch = nullptr;
    QCheckBox *m_onClose = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_help = nullptr;
};

} // namespace sv::editor::forms
