/*
 * Provides a lazily filled, single-column tree model of folders for a view. Nodes are owned
 * through `unique_ptr` from `m_top`, the invisible root that the invalid index stands for.
 * `setRoots` sets the top entries, often from `systemRoots`, and a folder is read only when the
 * view calls `fetchMore`, which runs `load`. Hidden sub-folders are sorted first and kept in the
 * node; `firstShown` skips them, so row r maps to `children[r + firstShown]`, and turning hidden
 * folders on or off only inserts or removes rows 0 to `hiddenCount - 1`. Optional check boxes keep
 * their state in the nodes; `checkedPaths` gathers the visible checked folders, and `refresh`
 * re-reads a folder while keeping checks by path.
 */
#include "FolderTreeModel.h"

#include "engine/core/FileAttributes.h"
#include "platform/DriveLetters.h"
#include "platform/FileNames.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QSet>
#include <QStyle>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::editor::forms {

namespace FileAttributes = engine::FileAttributes;

struct FolderTreeModel::Node
{
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children; // hidden folders first
    QString name;                                // reversible form
    QString path;                                // reversible form
    QString label;                               // roots only
    int index = 0;                               // place among the parent's children
    int hiddenCount = 0;                         // the first children that are hidden
    bool hidden = false;
    bool loaded = false;
    // `hasChildren` answers with this before a folder is read, so the view can show an expander
    // without listing it.
    bool mayHaveChildren = true;
    bool showsHidden = false;
    Qt::CheckState check = Qt::Unchecked;
};

namespace {

QString withoutTrailingSlash(QString path)
{
    // The root "/" is kept: "/mnt//" becomes "/mnt" and "/" stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString childPath(const QString &folder, const QString &name)
{
    // This avoids a doubled slash under the root: "/" with "home" gives "/home".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isNetworkFileSystem(const QString &type)
{
    static const QSet<QString> kTypes{
        QStringLiteral("nfs"),   QStringLiteral("nfs4"),        QStringLiteral("cifs"),
        QStringLiteral("smb3"),  QStringLiteral("smbfs"),       QStringLiteral("fuse.sshfs"),
        QStringLiteral("davfs"), QStringLiteral("fuse.davfs2"), QStringLiteral("afs"),
        QStringLiteral("ceph"),  QStringLiteral("glusterfs"),   QStringLiteral("fuse.rclone")};
    // The type is lower-cased before it is looked up in the fixed set.
    return kTypes.contains(type.toLower());
}

// "smb-share:server=nas,share=photos" as the desktop names its mounts: "photos sur nas".
QString gvfsLabel(const QString &name)
{
    QString server;
    QString share;
    // Everything after the first ":" is split into "key=value" pairs. "host" is read as the server
    // and "prefix" as the share.
    const QString params = name.section(QLatin1Char(':'), 1);
    for (const QString &pair : params.split(QLatin1Char(','))) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        if (key == QLatin1String("server") || key == QLatin1String("host"))
            server = value;
        else if (key == QLatin1String("share") || key == QLatin1String("prefix"))
            share = value;
    }
    // Without a server, the raw entry name is shown; without a share, the server alone is shown.
    if (server.isEmpty())
        return platform::displayFileName(name);
    return share.isEmpty() ? server : QStringLiteral("%1 sur %2").arg(share, server);
}

} // namespace

FolderTreeModel::FolderTreeModel(QObject *parent)
    : QAbstractItemModel(parent), m_top(std::make_unique<Node>())
{
    m_top->loaded = true;
    // Icons need a widget application's style; under a plain `QCoreApplication` they stay null.
    if (QApplication::instance() && qobject_cast<QApplication *>(QApplication::instance())) {
        m_folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        m_driveIcon = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
    }
}

FolderTreeModel::~FolderTreeModel() = default;

QList<FolderRoot> FolderTreeModel::systemRoots()
{
    platform::DriveLetters drives;
    // Removable volumes get their letters now, as the engine gives them at a run.
    const QList<platform::DriveAssignment> removable = drives.discoverRemovableVolumes();
    // Lets each root be labelled with the drive letter of the same folder.
    QHash<QString, QChar> letterOf; // folder without trailing "/" -> letter
    QList<QChar> letters = drives.letters();
    for (QChar letter : std::as_const(letters))
        letterOf.insert(withoutTrailingSlash(drives.folderForLetter(letter)), letter);

    QList<FolderRoot> roots;
    QSet<QString> seen;
    // The first addition of a path wins, so the order of the sections below decides its label.
    // Example: "/media/usb" with letter E becomes "Volume amovible usb (E:)".
    auto add = [&](const QString &folder, const QString &label) {
        const QString path = withoutTrailingSlash(folder);
        if (path.isEmpty() || seen.contains(path))
            return;
        seen.insert(path);
        const QChar letter = letterOf.value(path);
        roots.append({path, letter.isNull() ? label : QStringLiteral("%1 (%2:)").arg(label, letter)});
    };

    const QString home = withoutTrailingSlash(platform::decodeFileName(qgetenv("HOME")));
    // When HOME is unset or empty, Qt's home path is used instead.
    add(home.isEmpty() ? QDir::homePath() : home,
        QStringLiteral("Dossier personnel (%1)").arg(platform::displayFileName(home)));
    add(QStringLiteral("/"), QStringLiteral("Système de fichiers"));
    for (const platform::DriveAssignment &volume : removable) {
        const QString path = withoutTrailingSlash(volume.folder);
        add(path, QStringLiteral("Volume amovible %1")
                      .arg(platform::displayFileName(path.section(QLatin1Char('/'), -1))));
    }
    for (const platform::MountedVolume &volume : platform::mountedVolumes()) {
        if (isNetworkFileSystem(volume.fsType))
            add(volume.mountPoint,
                QStringLiteral("Réseau : %1").arg(platform::displayFileName(volume.device)));
    }
    // The shares the desktop (and the engine's network drives) mount for this user, wherever
    // its gvfs layer shows them.
    for (const QString &gvfs : platform::gvfsMountFolders()) {
        QList<QByteArray> names;
        if (FileAttributes::listFolder(gvfs, names)) {
            // The raw names are sorted bytewise, so the shares come in a stable order.
            std::sort(names.begin(), names.end());
            for (const QByteArray &name : std::as_const(names)) {
                const QString decoded = platform::decodeFileName(name);
                add(gvfs + QLatin1Char('/') + decoded, QStringLiteral("Réseau : %1").arg(gvfsLabel(decoded)));
            }
        }
    }
    // Folders that the drive table names and that are not shown yet: a user who gave a letter to
    // a folder finds it as a drive, as jobs name it.
    for (QChar letter : std::as_const(letters)) {
        const QString folder = withoutTrailingSlash(drives.folderForLetter(letter));
        // Only letters whose folder exists as a directory are added.
        if (FileAttributes::stat(folder).isDir)
            add(folder, QStringLiteral("Lecteur %1").arg(platform::displayFileName(folder)));
    }
    return roots;
}

void FolderTreeModel::setRoots(const QList<FolderRoot> &roots)
{
    // A reset frees every old node, so views drop all their indexes first.
    beginResetModel();
    m_top->children.clear();
    int i = 0;
    for (const FolderRoot &root : roots) {
        auto node = std::make_unique<Node>();
        node->parent = m_top.get();
        node->path = root.path;
        // A root's name is its full path; it stays unloaded until the view expands it.
        node->name = root.path;
        node->label = root.label;
        node->index = i++;
        node->showsHidden = m_showHidden;
        m_top->children.push_back(std::move(node));
    }
    endResetModel();
}

void FolderTreeModel::setCheckable(bool on)
{
    // A reset, because every item's flags and check role change at once.
    beginResetModel();
    m_checkable = on;
    endResetModel();
}

void FolderTreeModel::setShowHidden(bool on)
{
    if (m_showHidden == on)
        return;
    m_showHidden = on;
    for (const auto &root : m_top->children)
        setShowHiddenBelow(root.get(), on, true);
}

void FolderTreeModel::setShowHiddenBelow(Node *node, bool on, bool visible)
{
    // Rows change only where the view can see them: below a folder that stays hidden the
    // flags change silently, as its rows are not in the view.
    if (visible && node->loaded && node->showsHidden != on && node->hiddenCount > 0) {
        const QModelIndex parentIndex = indexOf(node);
        // Hidden children come first, so showing them inserts rows at the top. Example: 3 hidden
        // of 10 children move `rowCount` from 7 to 10 by inserting rows 0 to 2.
        if (on)
            beginInsertRows(parentIndex, 0, node->hiddenCount - 1);
        else
            beginRemoveRows(parentIndex, 0, node->hiddenCount - 1);
        // The flag flips between begin and end, so `rowCount` already gives the new count when the
        // view is told.
        node->showsHidden = on;
        if (on)
            endInsertRows();
        else
            endRemoveRows();
    }
    node->showsHidden = on;
    for (const auto &child : node->children)
        setShowHiddenBelow(child.get(), on, visible && (on || !child->hidden));
}

int FolderTreeModel::firstShown(const Node *node) const
{
    return node->showsHidden ? 0 : node->hiddenCount;
}

FolderTreeModel::Node *FolderTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_top.get();
}

int FolderTreeModel::rowOf(const Node *node) const
{
    // Example: a child at index 5 under a parent whose 3 hidden children are not shown sits in row
    // 2.
    return node->parent ? node->index - firstShown(node->parent) : 0;
}

QModelIndex FolderTreeModel::indexOf(Node *node) const
{
    if (!node || node == m_top.get())
        return QModelIndex();
    return createIndex(rowOf(node), 0, node);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    // The view's row is turned into the child's place in `children` before the bounds check.
    const int at = row + firstShown(node);
    if (column != 0 || row < 0 || at >= static_cast<int>(node->children.size()))
        return QModelIndex();
    return createIndex(row, column, node->children[static_cast<size_t>(at)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    return indexOf(nodeOf(child)->parent);
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const Node *node = nodeOf(parent);
    return static_cast<int>(node->children.size()) - firstShown(node);
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    // Not yet read: the guess from the link count, or from `setRoots`, stands in.
    if (!node->loaded)
        return node->mayHaveChildren;
    return rowCount(parent) > 0;
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    return !nodeOf(parent)->loaded;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    Node *node = nodeOf(parent);
    if (node->loaded)
        return;
    load(node);
}

void FolderTreeModel::load(Node *node)
{
    QList<QByteArray> names;
    const QByteArray native = FileAttributes::nativePath(node->path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The folder is marked loaded before the read, so a folder that cannot be read is not tried
    // again through `canFetchMore`.
    node->loaded = true;
    if (fd < 0 || !FileAttributes::listFolder(fd, names)) {
        // An unreadable folder simply shows nothing below it.
        if (fd >= 0)
            ::close(fd);
        node->mayHaveChildren = false;
        emit folderListed(node->path);
        return;
    }

    struct Entry
    {
        QString name;
        bool hidden;
        bool mayHaveChildren;
    };
    std::vector<Entry> entries;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    for (const QByteArray &raw : std::as_const(names)) {
        // Links to folders are followed: they show as the folders they lead to. A folder's
        // link count is 2 plus its sub-folders on most file systems: 2 tells that it has none
        // without reading it (1 means the file system does not count).
        struct stat s;
        // The flag 0 makes `fstatat` follow links. Files and broken links are skipped, and the
        // name is resolved against the open folder's descriptor.
        if (::fstatat(fd, raw.constData(), &s, 0) != 0 || !S_ISDIR(s.st_mode))
            continue;
        const QString name = platform::decodeFileName(raw);
        // Only a count of exactly 2 marks a leaf; a count of 1 or more than 2 leaves the folder
        // expandable.
        const bool leaf = s.st_nlink == 2;
        entries.push_back({name, FileAttributes::isHiddenName(name), !leaf});
    }
    ::close(fd);
    // Sort keys are built once per name instead of once per comparison.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(entries.size());
    for (const Entry &e : entries)
        keys.push_back(collator.sortKey(e.name));
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Hidden folders sort first, then names in case-insensitive numeric order ("dir2" before
    // "dir10"). Exact text breaks ties such as "A" and "a", so the order is fixed.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (entries[a].hidden != entries[b].hidden)
            return entries[a].hidden;
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : entries[a].name < entries[b].name;
    });

    std::vector<std::unique_ptr<Node>> children;
    children.reserve(order.size());
    int hiddenCount = 0;
    for (size_t i : order) {
        auto child = std::make_unique<Node>();
        child->parent = node;
        child->name = entries[i].name;
        child->path = childPath(node->path, entries[i].name);
        child->hidden = entries[i].hidden;
        child->mayHaveChildren = entries[i].mayHaveChildren;
        // `index` records the sorted place that `rowOf` reads.
        child->index = static_cast<int>(children.size());
        child->showsHidden = m_showHidden;
        if (child->hidden)
            ++hiddenCount;
        children.push_back(std::move(child));
    }

    const QModelIndex parentIndex = indexOf(node);
    // Rows are inserted only for the children the view will see; hidden ones wait until they are
    // turned on.
    const int shownFrom = node->showsHidden ? 0 : hiddenCount;
    const int shown = static_cast<int>(children.size()) - shownFrom;
    if (shown > 0)
        beginInsertRows(parentIndex, 0, shown - 1);
    node->children = std::move(children);
    node->hiddenCount = hiddenCount;
    // This counts the hidden children as well.
    node->mayHaveChildren = !node->children.empty();
    if (shown > 0)
        endInsertRows();
    // Emitted on both paths, after any rows exist.
    emit folderListed(node->path);
}

void FolderTreeModel::refresh(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    if (node == m_top.get())
        return;
    // Checks below the folder are kept by path.
    QSet<QString> checked;
    // Walks the whole loaded subtree, but only the direct children can get their checks back, as
    // deeper folders are unread after the reload.
    std::function<void(Node *)> collect = [&](Node *n) {
        for (const auto &c : n->children) {
            if (c->check == Qt::Checked)
                checked.insert(c->path);
            collect(c.get());
        }
    };
    collect(node);
    // The shown rows are announced as removed before the children are freed.
    const int shown = rowCount(index);
    if (shown > 0)
        beginRemoveRows(index, 0, shown - 1);
    node->children.clear();
    node->hiddenCount = 0;
    node->loaded = false;
    if (shown > 0)
        endRemoveRows();
    // `load` decides again from what it reads.
    node->mayHaveChildren = true;
    load(node);
    for (const auto &c : node->children) {
        if (checked.contains(c->path))
            c->check = Qt::Checked;
    }
}

QModelIndex FolderTreeModel::childByPath(const QModelIndex &parent, const QString &path) const
{
    const int rows = rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = index(row, 0, parent);
        // Searches only the shown rows and compares the exact path.
        if (nodeOf(child)->path == path)
            return child;
    }
    return QModelIndex();
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Node *node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        // Roots show their label; any other folder shows its name.
        return node->label.isEmpty() ? platform::displayFileName(node->name) : node->label;
    case Qt::ToolTipRole:
        return platform::displayFileName(node->path);
    case Qt::DecorationRole:
        return node->label.isEmpty() ? m_folderIcon : m_driveIcon;
    case Qt::CheckStateRole:
        // Without check boxes, the role returns nothing, so the view draws no box.
        return m_checkable ? QVariant(node->check) : QVariant();
    case PathRole:
        return node->path;
    default:
        return QVariant();
    }
}

bool FolderTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !m_checkable || role != Qt::CheckStateRole)
        return false;
    // Any value but Checked becomes Unchecked; the change does not spread to parents or children.
    nodeOf(index)->check =
        static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_checkable)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QStringList FolderTreeModel::checkedPaths() const
{
    QStringList result;
    // Depth first through what the tree shows: a checked folder inside a hidden one is not
    // chosen, as the user cannot see it.
    std::vector<const Node *> stack;
    // The roots are pushed in reverse so they are popped in order, which puts the result in
    // pre-order.
    for (auto it = m_top->children.rbegin(); it != m_top->children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        const Node *node = stack.back();
        stack.pop_back();
        if (node->check == Qt::Checked)
            result << node->path;
        const int from = firstShown(node);
        // Children before `firstShown` are not visited, so a folder checked under an unshown
        // hidden folder is left out.
        for (int i = static_cast<int>(node->children.size()) - 1; i >= from; --i)
            stack.push_back(node->children[static_cast<size_t>(i)].get());
    }
    return result;
}

QString FolderTreeModel::pathOf(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->path : QString();
}

bool FolderTreeModel::isLoaded(const QModelIndex &index) const
{
    return nodeOf(index)->loaded;
}

} // namespace sv::editor::forms
