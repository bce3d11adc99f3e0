#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QDialog;
class QMenu;

namespace sv::console::forms {

class TSvPanel;

// The copies explorer: the folder tree of the copies folder and one summary panel per job or
// group file of the chosen folder, in its save or restore flavour, with the grouped list below.
class TSaveRestore : public QWidget
{
    Q_OBJECT

public:
    enum Flavour
    {
        Save = 0,
        Restore = 1,
        None = 2 // before the first switch
    };

    explicit TSaveRestore(QWidget *parent = nullptr);
    ~TSaveRestore() override;

    // Switches the flavour; the list is rebuilt unless it was already in that flavour.
    void setFlavour(int flavour);
    int flavour() const;

    // File-changing commands only ask for a rebuild; the console's idle step performs it.
    void markForRefresh();
    bool refreshWanted() const;
    // The idle step: refreshes the tree and rebuilds the panels when a refresh is wanted, and
    // fills the status text when it is empty.
    void idleWork();

    // Lists a folder (the copies folder when empty); sets the console's busy mark meanwhile.
    void updatePath(const QString &folder = QString(), bool rebuild = true);
    QString currentFolder() const;

    // The grouped list, kept in GroupList.svp of the configuration folder.
    void loadGroupList();
    void saveGroupList() const;
    void addToGroupList(const QString &file);
    QStringList groupList() const;

    // The "new job" command of the start panel and the tool bar.
    void newJob();

    // What the main window saves on close.
    int groupListHeight() const;
    int afterRunChoice() const;

    // --- added for the console and its tests -----------------------------------------------
    // The reinitialisation dialog: (parent, job or group file, delete mode) -> true unless it
    // was cancelled. Until one is set, delete asks a plain question and deletes the job file
    // only, and reinitialising is not offered yet.
    using ReinitDialog = std::function<bool(QWidget *parent, const QString &file, bool deleteMode)>;
    void setReinitDialog(ReinitDialog dialog);

    // The panels of the last listing, top to bottom (empty when the folder shows the
    // empty-folder panel).
    QList<TSvPanel *> panels() const;
    // The file whose panel was last pressed; empty when none.
    QString selectedFile() const;
    void setSelectedFile(const QString &file);
    // The text last given to the status bar by the listing.
    QString statusLine() const;
    void setAfterRunChoice(int index);
    // "Lancer les copies groupées".
    void runGroupList();
    // Removes the grouped-list entries at these rows.
    void removeGroupEntries(const QList<int> &rows);
    void clearGroupList();
    // Moves the entries at `rows` before the entry at `beforeRow` (-1: to the end), as a drag
    // within the list does.
    void moveGroupEntries(const QList<int> &rows, int beforeRow);
    // The menu a panel shows on a right click, built for the selected file (the caller owns it).
    QMenu *createPanelMenu(QWidget *parent);
    // Moves a job, group or link file into another folder (copy, then delete the source when
    // the copy succeeded), then rebuilds the panels.
    bool moveFileToFolder(const QString &file, const QString &folder);
    // Gives the selected file a new name in its folder (the rename command without its box).
    bool renameSelected(const QString &newName);
    // Writes a desktop launcher for the selected file; the save box is the caller's.
    [[nodiscard]] bool createShortcut(const QString &file, const QString &launcherPath,
                                      QString *error = nullptr);
    // "Importer copie": copies the files into the current folder, or writes links to them there
    // (the open boxes are the caller's).
    void importCopies(const QStringList &files);
    void importLinks(const QStringList &files);
    // "Nouveau dossier" without its box: creates the subfolder of the current folder.
    bool createFolder(const QString &name);
    // The small properties window of "Propriétés du fichier" (the caller owns it).
    QDialog *createPropertiesWindow(const QString &file, QWidget *parent);
    // The folders of the tree, in display order (the copies folder first).
    QStringList treeFolders() const;
    // Gives a folder of the tree a new name in place, as an edit of the tree does.
    bool renameTreeFolder(const QString &folder, const QString &newName);

Q_SIGNALS:
    // A text for the main window's status bar panel (0, 1 or 2).
    void statusText(int panel, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildPanels();
    void materializeVisiblePanels();
    void refreshTree();
    void selectTreeFolder(const QString &folder);
    void onPanelPressed(const QString &file, Qt::MouseButton button, const QPoint &globalPos);
    void runPanelAction(const QString &file, int position);
    void openFolderLink(const QString &file, int which);
    void runFile(const QString &file);
    void editFile(const QString &file);
    void deleteFile(const QString &file);
    void reinitialiseFile(const QString &file);
    void askShortcut(const QString &file);
    void askRename(const QString &file);
    void askNewFolder();
    void showImportMenu();
    void syncGroupListFromView();
    void fillGroupView();
    void openFolders(const QStringList &storedPaths);

    struct Private;
    Private *d;
};

} // namespace sv::console::forms
