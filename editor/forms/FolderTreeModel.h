#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace sv::editor::forms {

// One top-level entry of the folder trees: the home folder, "/", a removable volume, a network
// mount, a folder a drive letter names.
struct FolderRoot
{
    QString path;  // the folder, without trailing "/" except for "/" itself
    QString label; // what the tree shows
};

// The folder tree of the editor's choosers, filled lazily: a folder's entries are read only when
// the folder is opened, so a home with a hundred thousand folders opens at once and a slow
// network mount costs nothing until the user goes into it. Names are read as bytes and carried
// in the suite's reversible form (platform/FileNames.h), so a folder whose name is not UTF-8
// shows (its odd bytes as "\xE9") and its path comes back intact.
//
// Hidden folders (a name starting with ".") are read with the others but shown only on request;
// they sort first among their siblings, as their dot puts them, so that showing or hiding them
// inserts or removes one block of rows per opened folder.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role
    {
        PathRole = Qt::UserRole + 1, // the folder's path (reversible form)
    };

    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    // The roots a user of this machine expects: home, "/", the mounted removable volumes and
    // network mounts, and the folders the drive table names, each with its drive letter.
    static QList<FolderRoot> systemRoots();

    void setRoots(const QList<FolderRoot> &roots);
    void setCheckable(bool on);
    bool isCheckable() const { return m_checkable; }
    void setShowHidden(bool on);
    bool showsHidden() const { return m_showHidden; }

    // The checked folders that the tree shows, in the tree's order (depth first).
    QStringList checkedPaths() const;
    QString pathOf(const QModelIndex &index) const;
    // True once the folder's entries have been read.
    bool isLoaded(const QModelIndex &index) const;
    // Reads the folder's entries again (after a folder was made in it).
    void refresh(const QModelIndex &index);
    // The child of `parent` named by the path, or an invalid index.
    QModelIndex childByPath(const QModelIndex &parent, const QString &path) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // A folder's entries were read: tests see what opening a folder costs.
    void folderListed(const QString &path);

private:
    struct Node;

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    int rowOf(const Node *node) const;
    int firstShown(const Node *node) const;
    void load(Node *node);
    void setShowHiddenBelow(Node *node, bool on, bool visible);

    std::unique_ptr<Node> m_top;
    bool m_checkable = false;
    bool m_showHidden = false;
    QIcon m_folderIcon;
    QIcon m_driveIcon;
};

} // namespace sv::editor::forms
