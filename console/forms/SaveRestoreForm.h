#pragma once

#include <QString>
#include <QWidget>

namespace sv::console::forms {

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

Q_SIGNALS:
    // A text for the main window's status bar panel (0, 1 or 2).
    void statusText(int panel, const QString &text);
};

} // namespace sv::console::forms
