/*
 * Shows the backup or restore flavour of the job and group files in a folder under the copies
 * folder. A folder tree on the left picks the folder; the right side holds one panel per listed
 * file, and, in the save flavour only, a grouped list of files to run one after another.
 * setFlavour and updatePath pick what is shown. rebuildPanels replaces all panels at once, and
 * materializeVisiblePanels then builds only the panels that scroll into view. Panel signals lead
 * to the file commands, which act on the file in Private::selected. Private::fillingTree keeps
 * changes that the code makes to the tree from being taken as user actions. markForRefresh defers
 * a full rebuild to the next idleWork call.
 */
#include "console/forms/SaveRestoreForm.h"

#include "console/ConsoleState.h"
#include "console/CopiesListing.h"
#include "console/forms/SvPanel.h"
#include "platform/FileNames.h"
#include "platform/Process.h"
#include "shared/FastReg.h"
#include "shared/GroupFile.h"
#include "shared/JobFile.h"
#include "shared/LinkFile.h"
#include "shared/ListFiles.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::console::forms {

namespace {

// The full path of a folder in the tree model and of an entry in the group list. The items show
// display names, which may differ from the path.
constexpr int kPathRole = Qt::UserRole + 1;
// The afterRun index is always wrapped into 0..5 before use, and it is passed to the engine as the
// /postaction switch.
constexpr int kAfterRunChoices = 6;
// Deeper folder trees are not shown: a loop of bind mounts must not hang the view.
constexpr int kMaxTreeDepth = 32;

// The index must already lie in 0..kAfterRunChoices-1, since the table is read without a check;
// the callers wrap it first.
QString afterRunCaption(int index)
{
    static const char *const kCaptions[kAfterRunChoices] = {
        "Après l'exécution, ne rien faire", "Eteindre l'ordinateur", "Redémarrer l'ordinateur",
        "Déconnecter l'utilisateur activé", "Mettre en veille",      "Mettre en veille prolongée"};
    return QString::fromUtf8(kCaptions[index]);
}

// Every POSIX call here takes the path in this encoded byte form.
QByteArray native(const QString &path)
{
    return platform::encodeFileName(path);
}

// stat follows links, so a link to a folder counts as a folder. A missing path or a failed stat
// gives false.
bool isFolder(const QString &path)
{
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only regular files count: a folder or a missing path gives false.
bool fileExists(const QString &path)
{
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Adds a slash only when one is missing: "/" with "a" gives "/a", and "/c" with "a" gives "/c/a".
QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString withoutTrailingSlash(QString path)
{
    // A lone "/" is kept, and "/data/copies//" becomes "/data/copies".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString fileNameOf(const QString &path)
{
    // With no slash the whole text is returned, since lastIndexOf gives -1 and the name then
    // starts at 0.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString baseNameOf(const QString &path)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "job.SV4" gives "job", while ".hidden" stays whole because its
    // dot is at 0.
    return dot > 0 ? name.left(dot) : name;
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A path whose only slash comes first, such as "/a", or that has no slash at all, gives "/".
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

// The subfolders of a folder by name; links to folders are not followed, so a link cannot make
// the tree endless.
QStringList subfolders(const QString &folder)
{
    QStringList names;
    // A folder that cannot be opened simply lists no subfolders.
    if (DIR *dir = ::opendir(native(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray raw(entry->d_name);
            if (raw == "." || raw == "..")
                continue;
            const QString name = platform::decodeFileName(raw);
            bool isDir = entry->d_type == DT_DIR;
            // Some file systems leave d_type unknown. lstat then decides, and it does not follow a
            // link either.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::lstat(native(joinPath(folder, name)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir)
                names << name;
        }
        ::closedir(dir);
    }
    // The tree and the move menu both show folders in this case-insensitive order.
    names.sort(Qt::CaseInsensitive);
    return names;
}

// The group-list view: reordering by drag within the list; the view tells the form afterwards.
class GroupListView : public QListWidget
{
public:
    using QListWidget::QListWidget;
    // Called after each drop inside the view; the form uses it to copy the new order into its
    // group list.
    std::function<void()> onReordered;

protected:
    void dropEvent(QDropEvent *event) override
    {
        // The base class moves the items first, so the callback reads the order as it is after the
        // drop.
        QListWidget::dropEvent(event);
        if (onReordered)
            onReordered();
    }
};

} // namespace

// The form's state and widgets. Everything else reads the shown folder, the selected file and the
// group list from here.
struct TSaveRestore::Private
{
    // None until setFlavour gives Save or Restore; rebuildPanels and the menus treat None as Save.
    int flavour = None;
    // Set by markForRefresh and cleared by the next idleWork or rebuildPanels.
    bool refresh = false;
    // The shown folder without a trailing slash; while it is empty, currentFolder() falls back to
    // the copies folder.
    QString folder;
    // The file the last pressed panel or open menu works on; a menu command clears it once done.
    QString selected;
    // The cached status-bar text; when it is empty, idleWork computes and emits it again.
    QString status;
    // The paths to run, in order; the group view is refilled from this list after every change.
    QStringList groupList;
    int afterRun = 0;
    // Read from the settings when the form is shown, and never below 40.
    int groupHeight = 100;
    // When unset, reinitialising only reports that it is not available, and deleting asks its own
    // question.
    ReinitDialog reinit;

    QLabel *header = nullptr;
    QToolBar *toolBar = nullptr;
    QSplitter *mainSplitter = nullptr;
    QSplitter *rightSplitter = nullptr;
    QTreeView *tree = nullptr;
    QStandardItemModel *treeModel = nullptr;
    // True while the code fills or selects in the tree, so the model and selection signals are
    // ignored.
    bool fillingTree = false;
    QScrollArea *scroll = nullptr;
    QWidget *container = nullptr;
    // One panel per listed file, in list order; materializeVisiblePanels takes panel i to start at
    // i * TSvPanel::kHeight.
    QList<TSvPanel *> panels;
    QWidget *groupPanel = nullptr;
    GroupListView *groupView = nullptr;
    QComboBox *afterRunCombo = nullptr;
};

TSaveRestore::TSaveRestore(QWidget *parent) : QWidget(parent), d(new Private)
{
    setObjectName(QStringLiteral("SaveRestore"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    d->header = new QLabel(this);
    d->header->setObjectName(QStringLiteral("header"));
    QFont headerFont = d->header->font();
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.6);
    headerFont.setBold(true);
    d->header->setFont(headerFont);
    d->header->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(d->header);

    d->toolBar = new QToolBar(this);
    d->toolBar->setObjectName(QStringLiteral("toolBar"));
    d->toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each tool button gets a standard icon, its caption and an object name, and triggers the
    // given lambda.
    auto addTool = [this](const char *text, const char *name, QStyle::StandardPixmap icon, auto slot) {
        QAction *action = d->toolBar->addAction(style()->standardIcon(icon), QString::fromUtf8(text));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    addTool("Nouvelle copie", "acNewJob", QStyle::SP_FileIcon, [this] { newJob(); });
    addTool("Nouveau groupe", "acNewGroup", QStyle::SP_FileDialogNewFolder,
            [this] { shared::NewGroup(currentFolder()); });
    addTool("Nouveau dossier", "acNewFolder", QStyle::SP_DirIcon, [this] { askNewFolder(); });
    addTool("Actualiser", "acRefresh", QStyle::SP_BrowserReload, [this] { markForRefresh(); });
    addTool("Voir les fichiers", "acShowFiles", QStyle::SP_DirOpenIcon,
            [this] { platform::openWithDesktop(currentFolder()); });
    addTool("Importer copie", "acImport", QStyle::SP_ArrowDown, [this] { showImportMenu(); });
    layout->addWidget(d->toolBar);

    d->mainSplitter = new QSplitter(Qt::Horizontal, this);
    d->mainSplitter->setChildrenCollapsible(false);
    layout->addWidget(d->mainSplitter, 1);

    d->tree = new QTreeView(d->mainSplitter);
    d->tree->setObjectName(QStringLiteral("folderTree"));
    d->treeModel = new QStandardItemModel(d->tree);
    d->tree->setModel(d->treeModel);
    d->tree->setHeaderHidden(true);
    // F2, or a click on the already selected item, starts editing a folder name; the edit then
    // comes back through itemChanged.
    d->tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    d->tree->setAcceptDrops(true);
    d->tree->viewport()->setAcceptDrops(true);
    d->tree->setDropIndicatorShown(true);
    // The form filters the tree viewport to take in panels dragged onto a folder.
    d->tree->viewport()->installEventFilter(this);
    connect(d->tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Skipped while the tree is being filled or selected by the code, so
                // selectTreeFolder does not lead back into updatePath.
                if (d->fillingTree || !current.isValid())
                    return;
                const QString path = current.data(kPathRole).toString();
                if (path != d->folder)
                    updatePath(path);
            });
    connect(d->treeModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        if (d->fillingTree)
            return;
        const QString path = item->data(kPathRole).toString();
        // A confirmed edit that kept the same name does nothing.
        if (item->text() == fileNameOf(path))
            return;
        const QString newName = item->text();
        // The edit is undone in the item first; a successful rename refills the tree.
        d->fillingTree = true;
        item->setText(fileNameOf(path));
        d->fillingTree = false;
        // The rename waits for the event loop because it rebuilds the model that owns this item,
        // which is still inside its change signal.
        QTimer::singleShot(0, this, [this, path, newName] { renameTreeFolder(path, newName); });
    });
    d->mainSplitter->addWidget(d->tree);

    d->rightSplitter = new QSplitter(Qt::Vertical, d->mainSplitter);
    d->rightSplitter->setChildrenCollapsible(false);
    d->scroll = new QScrollArea(d->rightSplitter);
    d->scroll->setObjectName(QStringLiteral("panelArea"));
    d->scroll->setWidgetResizable(true);
    d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A third of a panel per step; the wheel filter moves by this step for each notch.
    d->scroll->verticalScrollBar()->setSingleStep(TSvPanel::kHeight / 3);
    d->scroll->viewport()->installEventFilter(this);
    connect(d->scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { materializeVisiblePanels(); });
    d->rightSplitter->addWidget(d->scroll);

    d->groupPanel = new QWidget(d->rightSplitter);
    d->groupPanel->setObjectName(QStringLiteral("groupPanel"));
    auto *groupLayout = new QVBoxLayout(d->groupPanel);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    d->groupView = new GroupListView(d->groupPanel);
    d->groupView->setObjectName(QStringLiteral("groupList"));
    d->groupView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Entries are reordered by drag; onReordered then copies the new order into the group list.
    d->groupView->setDragDropMode(QAbstractItemView::InternalMove);
    d->groupView->setDefaultDropAction(Qt::MoveAction);
    d->groupView->setContextMenuPolicy(Qt::CustomContextMenu);
    d->groupView->installEventFilter(this);
    d->groupView->onReordered = [this] { syncGroupListFromView(); };
    connect(d->groupView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        QAction *remove = menu.addAction(QStringLiteral("&Supprimer"));
        // Supprimer is offered but greyed out when nothing is selected.
        remove->setEnabled(!d->groupView->selectedItems().isEmpty());
        if (menu.exec(d->groupView->viewport()->mapToGlobal(pos)) == remove) {
            QList<int> rows;
            for (const QModelIndex &index : d->groupView->selectionModel()->selectedRows())
                rows << index.row();
            removeGroupEntries(rows);
        }
    });
    groupLayout->addWidget(d->groupView, 1);
    auto *groupButtons = new QHBoxLayout;
    d->afterRunCombo = new QComboBox(d->groupPanel);
    d->afterRunCombo->setObjectName(QStringLiteral("afterRun"));
    for (int i = 0; i < kAfterRunChoices; ++i)
        d->afterRunCombo->addItem(afterRunCaption(i));
    // The combo gives -1 when it is emptied; that value is ignored, so afterRun stays in range.
    connect(d->afterRunCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            d->afterRun = index;
    });
    auto *runButton = new QPushButton(QString::fromUtf8("Lancer les copies groupées"), d->groupPanel);
    runButton->setObjectName(QStringLiteral("runGroup"));
    connect(runButton, &QPushButton::clicked, this, [this] { runGroupList(); });
    auto *clearButton = new QPushButton(QString::fromUtf8("Supprimer les éléments"), d->groupPanel);
    clearButton->setObjectName(QStringLiteral("clearGroup"));
    connect(clearButton, &QPushButton::clicked, this, [this] { clearGroupList(); });
    groupButtons->addWidget(d->afterRunCombo, 1);
    groupButtons->addWidget(runButton);
    groupButtons->addWidget(clearButton);
    groupLayout->addLayout(groupButtons);
    d->rightSplitter->addWidget(d->groupPanel);
    // The panel area takes any extra height, and the group panel keeps its own size.
    d->rightSplitter->setStretchFactor(0, 1);
    d->rightSplitter->setStretchFactor(1, 0);

    d->mainSplitter->addWidget(d->rightSplitter);
    d->mainSplitter->setStretchFactor(0, 0);
    d->mainSplitter->setStretchFactor(1, 1);
    d->mainSplitter->setSizes({220, 700});

    // A blank container stands in until the first rebuildPanels.
    d->container = new QWidget;
    d->scroll->setWidget(d->container);
}

// Only Private is deleted here; the widgets go with their Qt parents.
TSaveRestore::~TSaveRestore()
{
    delete d;
}

// --- flavour, listing, idle step ------------------------------------------------------------------

void TSaveRestore::setFlavour(int flavour)
{
    // Values other than Save or Restore are ignored, and asking again for the current flavour does
    // nothing.
    if (flavour != Save && flavour != Restore)
        return;
    if (flavour == d->flavour)
        return;
    d->flavour = flavour;
    d->header->setText(flavour == Save ? QStringLiteral("Sauvegarder") : QStringLiteral("Restaurer"));
    // The grouped list runs backups: it has no use while restoring.
    d->groupPanel->setVisible(flavour == Save);
    // Resolves the current folder again and reselects it in the tree under the new flavour.
    updatePath(d->folder);
}

int TSaveRestore::flavour() const
{
    return d->flavour;
}

void TSaveRestore::markForRefresh()
{
    d->refresh = true;
}

bool TSaveRestore::refreshWanted() const
{
    return d->refresh;
}

void TSaveRestore::idleWork()
{
    // However many markForRefresh calls came in, one call here does a single refresh of the tree
    // and the panels.
    if (d->refresh) {
        d->refresh = false;
        refreshTree();
        rebuildPanels();
    }
    if (d->status.isEmpty()) {
        d->status = ExploreStatusText(shared::GetCopiesDir(), currentFolder());
        Q_EMIT statusText(0, d->status);
    }
}

void TSaveRestore::updatePath(const QString &folder, bool rebuild)
{
    const QString copies = withoutTrailingSlash(shared::GetCopiesDir());
    // An empty or missing folder falls back to the copies folder, so a folder deleted outside the
    // form still leaves a valid view.
    QString target = folder.isEmpty() ? copies : withoutTrailingSlash(folder);
    if (!isFolder(target))
        target = copies;
    d->folder = target;
    // The tree is filled on first use so that the folder can be selected in it.
    if (d->treeModel->rowCount() == 0)
        refreshTree();
    selectTreeFolder(target);
    if (rebuild)
        rebuildPanels();
}

QString TSaveRestore::currentFolder() const
{
    // The copies folder stands for the shown folder until one is set.
    return d->folder.isEmpty() ? withoutTrailingSlash(shared::GetCopiesDir()) : d->folder;
}

void TSaveRestore::rebuildPanels()
{
    BusyMark busy;
    d->refresh = false;
    const QString folder = currentFolder();
    // The panel that asked for this rebuild may still be on the stack: the old panels go with
    // their container once control is back in the event loop.
    if (QWidget *old = d->scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    d->panels.clear();
    d->container = new QWidget;
    d->container->setObjectName(QStringLiteral("panelContainer"));
    auto *layout = new QVBoxLayout(d->container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // None lists as Save.
    const int flavour = d->flavour == Restore ? Restore : Save;
    const QStringList files =
        ListPanelFiles(folder, flavour == Restore ? CopiesFlavour::Restore : CopiesFlavour::Save);
    // The link colours are read once for the whole rebuild.
    const PanelLinkStyle style = PanelLinkStyle::fromSettings();
    d->panels.reserve(files.size());
    for (const QString &file : files) {
        auto *panel = new TSvPanel(file, flavour, style, d->container);
        connect(panel, &TSvPanel::pressed, this, &TSaveRestore::onPanelPressed);
        connect(panel, &TSvPanel::actionLinkActivated, this, &TSaveRestore::runPanelAction);
        connect(panel, &TSvPanel::folderLinkActivated, this, &TSaveRestore::openFolderLink);
        layout->addWidget(panel);
        d->panels << panel;
    }
    // An empty folder shows one panel-sized frame whose links create a job or a group in that
    // folder.
    if (d->panels.isEmpty()) {
        auto *empty = new QFrame(d->container);
        empty->setObjectName(QStringLiteral("emptyFolderPanel"));
        empty->setFrameStyle(QFrame::Panel | QFrame::Raised);
        empty->setFixedHeight(TSvPanel::kHeight);
        empty->setAutoFillBackground(true);
        empty->setBackgroundRole(QPalette::Base);
        auto *emptyLayout = new QVBoxLayout(empty);
        auto *title = new QLabel(QStringLiteral("Ce dossier ne contient aucun fichier Sarvio"), empty);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto *links = new QLabel(empty);
        links->setObjectName(QStringLiteral("emptyFolderLinks"));
        const QString colour = style.action.name();
        links->setText(
            QString::fromUtf8("<a href=\"new\" style=\"color:%1; text-decoration:none\">Cliquez ici</a> "
                              "pour créer une nouvelle copie ici.<br>"
                              "<a href=\"group\" style=\"color:%1; text-decoration:none\">Cliquez "
                              "ici</a> pour créer un nouveau groupe ici.")
                .arg(colour));
        links->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(links, &QLabel::linkActivated, this, [this](const QString &href) {
            if (href == QLatin1String("new"))
                newJob();
            else
                shared::NewGroup(currentFolder());
        });
        emptyLayout->addWidget(title);
        emptyLayout->addWidget(links);
        layout->addWidget(empty);
    }
    // The stretch keeps the panels packed at the top when they do not fill the area.
    layout->addStretch(1);
    d->scroll->setWidget(d->container);
    d->status = ExploreStatusText(shared::GetCopiesDir(), folder);
    Q_EMIT statusText(0, d->status);
    // Deferred so that the new container has its final layout and the scroll bar its range.
    QTimer::singleShot(0, this, [this] { materializeVisiblePanels(); });
}

void TSaveRestore::materializeVisiblePanels()
{
    if (d->panels.isEmpty())
        return;
    const int top = d->scroll->verticalScrollBar()->value();
    // At least one panel's height, so that a collapsed viewport still builds the top panel.
    const int height = std::max(d->scroll->viewport()->height(), TSvPanel::kHeight);
    // Takes the panels from the one at the top edge to one past the bottom edge. With kHeight at
    // 90, a scroll of 400 and a viewport of 300, that is panel 4 through (700 / 90) + 1 = 8,
    // clamped to the last panel.
    const int first = std::clamp(top / TSvPanel::kHeight, 0, int(d->panels.size()) - 1);
    const int last = std::clamp((top + height) / TSvPanel::kHeight + 1, 0, int(d->panels.size()) - 1);
    for (int i = first; i <= last; ++i)
        d->panels.at(i)->ensureBuilt();
}

QList<TSvPanel *> TSaveRestore::panels() const
{
    return d->panels;
}

QString TSaveRestore::selectedFile() const
{
    return d->selected;
}

void TSaveRestore::setSelectedFile(const QString &file)
{
    d->selected = file;
}

QString TSaveRestore::statusLine() const
{
    return d->status;
}

void TSaveRestore::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows that come from the window system, such as a window restored from being minimised, do
    // not reload the settings or the view.
    if (event->spontaneous())
        return;
    // Wraps a stored value of any sign into 0..5: -1 gives 5 and 7 gives 1.
    d->afterRun =
        ((shared::readSetting(shared::Setting::LastGroupExecState) % kAfterRunChoices) + kAfterRunChoices) %
        kAfterRunChoices;
    d->afterRunCombo->setCurrentIndex(d->afterRun);
    d->groupHeight = std::max(40, shared::readSetting(shared::Setting::GroupListHeight));
    if (d->groupPanel->isVisibleTo(this)) {
        // The total is never below the group height plus one panel, so the panel area keeps room
        // for at least one panel.
        const int total = std::max(d->rightSplitter->height(), d->groupHeight + TSvPanel::kHeight);
        d->rightSplitter->setSizes({total - d->groupHeight, d->groupHeight});
    }
    refreshTree();
    // Panels are rebuilt only once a flavour is set; before that, only the folder and the tree
    // selection are set.
    updatePath(QString(), d->flavour != None);
}

bool TSaveRestore::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->scroll->viewport()) {
        if (event->type() == QEvent::Resize) {
            QTimer::singleShot(0, this, [this] { materializeVisiblePanels(); });
        } else if (event->type() == QEvent::Wheel) {
            // One line per notch.
            auto *wheel = static_cast<QWheelEvent *>(event);
            // A notch is 120 units; smaller deltas give 0 and do not scroll. Returning true keeps
            // the scroll area from scrolling a second time.
            const int notches = wheel->angleDelta().y() / 120;
            QScrollBar *bar = d->scroll->verticalScrollBar();
            bar->setValue(bar->value() - notches * bar->singleStep());
            return true;
        }
    } else if (watched == d->tree->viewport()) {
        auto folderAt = [this](const QPoint &pos) {
            const QModelIndex index = d->tree->indexAt(pos);
            return index.isValid() ? index.data(kPathRole).toString() : QString();
        };
        // A drag is accepted only if it carries a panel and is over a folder item; every drag
        // event is consumed here, so the tree's own drop handling never runs.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (drag->mimeData()->hasFormat(TSvPanel::kMimeType) &&
                !folderAt(drag->position().toPoint()).isEmpty()) {
                drag->setDropAction(Qt::MoveAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            const QString folder = folderAt(drop->position().toPoint());
            if (drop->mimeData()->hasFormat(TSvPanel::kMimeType) && !folder.isEmpty()) {
                const QString file = QString::fromUtf8(drop->mimeData()->data(TSvPanel::kMimeType));
                drop->setDropAction(Qt::MoveAction);
                drop->accept();
                // The move waits for the event loop so that the drop is over before rebuildPanels
                // replaces the panels.
                QTimer::singleShot(0, this, [this, file, folder] { moveFileToFolder(file, folder); });
            }
            return true;
        }
    } else if (watched == d->groupView && event->type() == QEvent::KeyPress) {
        // Delete removes the selected entries from the group list; other keys pass on to the view.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            QList<int> rows;
            for (const QModelIndex &index : d->groupView->selectionModel()->selectedRows())
                rows << index.row();
            removeGroupEntries(rows);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- folder tree ------------------------------------------------------------------------------------

void TSaveRestore::refreshTree()
{
    // Clears and refills the whole model from disk; the root is the copies folder, which cannot be
    // renamed.
    const QString copies = withoutTrailingSlash(shared::GetCopiesDir());
    d->fillingTree = true;
    d->treeModel->clear();
    auto *root = new QStandardItem(style()->standardIcon(QStyle::SP_DirHomeIcon), fileNameOf(copies));
    root->setData(copies, kPathRole);
    root->setEditable(false);
    root->setDropEnabled(true);
    d->treeModel->appendRow(root);
    std::function<void(QStandardItem *, const QString &, int)> fill = [&](QStandardItem *parent,
                                                                          const QString &path, int depth) {
        // Folders deeper than kMaxTreeDepth below the copies folder are left out of the tree.
        if (depth >= kMaxTreeDepth)
            return;
        for (const QString &name : subfolders(path)) {
            const QString child = joinPath(path, name);
            auto *item =
                new QStandardItem(style()->standardIcon(QStyle::SP_DirIcon), platform::displayFileName(name));
            item->setData(child, kPathRole);
            // A name with bytes that are not UTF-8 cannot be typed back: such folders keep their name.
            item->setEditable(!platform::holdsEscapedBytes(name));
            parent->appendRow(item);
            fill(item, child, depth + 1);
        }
    };
    fill(root, copies, 0);
    // Only the root is expanded; the deeper levels stay folded.
    d->tree->expand(root->index());
    d->fillingTree = false;
    // Reselects the current folder; if it is no longer in the tree, nothing is selected.
    selectTreeFolder(currentFolder());
}

void TSaveRestore::selectTreeFolder(const QString &folder)
{
    // The match is exact on the full path, and only the first hit is taken.
    const QModelIndexList found = d->treeModel->match(d->treeModel->index(0, 0), kPathRole, folder, 1,
                                                      Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return;
    d->fillingTree = true;
    d->tree->setCurrentIndex(found.first());
    d->tree->scrollTo(found.first());
    d->fillingTree = false;
}

QStringList TSaveRestore::treeFolders() const
{
    QStringList folders;
    // Lists every path in the tree, depth first, each parent before its children.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < d->treeModel->rowCount(parent); ++row) {
            const QModelIndex index = d->treeModel->index(row, 0, parent);
            folders << index.data(kPathRole).toString();
            walk(index);
        }
    };
    walk(QModelIndex());
    return folders;
}

bool TSaveRestore::renameTreeFolder(const QString &folder, const QString &newName)
{
    const QString copies = withoutTrailingSlash(shared::GetCopiesDir());
    // The copies folder itself and folders outside it cannot be renamed, nor can a folder be given
    // a refused name.
    if (folder == copies || !folder.startsWith(copies + QLatin1Char('/')) || IsRefusedFileName(newName))
        return false;
    const QString target = joinPath(folderOf(folder), newName);
    if (target == folder)
        return true;
    // RENAME_NOREPLACE makes the rename fail when the target exists, so no folder is ever
    // overwritten.
    if (::renameat2(AT_FDCWD, native(folder).constData(), AT_FDCWD, native(target).constData(),
                    RENAME_NOREPLACE) != 0) {
        shared::MessageBox::warning(this, QString::fromUtf8("Impossible de renommer le dossier \"%1\" : %2")
                                              .arg(platform::displayFileName(fileNameOf(folder)),
                                                   QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // The current folder follows its new name.
    if (d->folder == folder)
        d->folder = target;
    else if (d->folder.startsWith(folder + QLatin1Char('/')))
        d->folder = target + d->folder.mid(folder.size());
    refreshTree();
    updatePath(d->folder);
    return true;
}

bool TSaveRestore::createFolder(const QString &name)
{
    if (IsRefusedFileName(name))
        return false;
    const QString path = joinPath(currentFolder(), name);
    // A folder that already exists counts as created; if the name is taken by a file, isFolder
    // gives false.
    if (::mkdir(native(path).constData(), 0777) != 0 && errno != EEXIST)
        return false;
    refreshTree();
    return isFolder(path);
}

void TSaveRestore::askNewFolder()
{
    bool ok = false;
    const QString name = QInputDialog::getText(
        this, QStringLiteral("Sarvio"), QStringLiteral("Nom du dossier"), QLineEdit::Normal, QString(), &ok);
    // A blank name after trimming is ignored.
    if (ok && !name.trimmed().isEmpty())
        createFolder(name.trimmed());
}

// --- panel commands ---------------------------------------------------------------------------------

void TSaveRestore::onPanelPressed(const QString &file, Qt::MouseButton button, const QPoint &globalPos)
{
    // Every press selects the file; only the right button goes on to open the menu.
    d->selected = file;
    if (button != Qt::RightButton)
        return;
    // The menu opens once the press is over: its commands may rebuild the panels, the pressed
    // one included.
    QTimer::singleShot(0, this, [this, file, globalPos] {
        d->selected = file;
        std::unique_ptr<QMenu> menu(createPanelMenu(this));
        menu->exec(globalPos);
    });
}

void TSaveRestore::runPanelAction(const QString &file, int position)
{
    d->selected = file;
    // Positions 1 to 5 map to run, edit, delete, shortcut and group list; any other position does
    // nothing.
    switch (position) {
    case 1:
        runFile(file);
        break;
    case 2:
        editFile(file);
        break;
    case 3:
        deleteFile(file);
        break;
    case 4:
        askShortcut(file);
        break;
    case 5:
        addToGroupList(file);
        break;
    default:
        break;
    }
}

void TSaveRestore::runFile(const QString &file)
{
    // The restore flavour adds /restore; otherwise the engine gets no switches.
    if (d->flavour == Restore)
        shared::StartEngine(file, {QStringLiteral("/restore")});
    else
        shared::StartEngine(file, {});
}

void TSaveRestore::editFile(const QString &file)
{
    if (shared::IsGroupFilePath(file))
        shared::EditGroup(file);
    else
        shared::EditJob(file);
}

void TSaveRestore::newJob()
{
    shared::NewJob(currentFolder());
}

void TSaveRestore::setReinitDialog(ReinitDialog dialog)
{
    d->reinit = std::move(dialog);
}

void TSaveRestore::deleteFile(const QString &file)
{
    if (!fileExists(file))
        return;
    // A reinit dialog, when set, takes over the deletion, and the panels are rebuilt only if it
    // reports success.
    if (d->reinit) {
        if (d->reinit(this, file, true))
            rebuildPanels();
        return;
    }
    // No is the default answer; anything but Yes leaves the file in place.
    if (shared::MessageBox::warning(this, QStringLiteral("Supprimer la copie \"%1\" ?").arg(baseNameOf(file)),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Only the job or group file goes; its backups stay where they are.
    if (::unlink(native(file).constData()) != 0) {
        shared::MessageBox::critical(
            this, QString::fromUtf8("Impossible de supprimer \"%1\" : %2")
                      .arg(platform::displayFileName(file), QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    rebuildPanels();
}

void TSaveRestore::reinitialiseFile(const QString &file)
{
    if (!d->reinit) {
        shared::MessageBox::information(this,
                                        QString::fromUtf8("Cette fonction n'est pas encore disponible."));
        return;
    }
    // The same dialog as for deleting, asked with false; the panels are rebuilt only if it reports
    // success.
    if (d->reinit(this, file, false))
        rebuildPanels();
}

bool TSaveRestore::createShortcut(const QString &file, const QString &launcherPath, QString *error)
{
    const QString program = shared::ProgramPath(shared::kEngineProgram);
    // The engine program must exist as a regular file before any launcher is written.
    if (!fileExists(program)) {
        if (error)
            *error = QStringLiteral("CreateFileShortcut => ") +
                     QString::fromUtf8("Echec fonction CreateFileShortcut (fichier %1 non trouvé)")
                         .arg(platform::displayFileName(program).toLower());
        return false;
    }
    QStringList args{file};
    // A launcher made from the restore flavour starts the engine with /restore.
    if (d->flavour == Restore)
        args << QStringLiteral("/restore");
    QString failure;
    if (!WriteDesktopLauncher(launcherPath, baseNameOf(file), program, args, &failure)) {
        if (error)
            *error = QStringLiteral("CreateFileShortcut => ") + failure;
        return false;
    }
    return true;
}

void TSaveRestore::askShortcut(const QString &file)
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The home folder is used when there is no desktop folder.
    if (!isFolder(desktop))
        desktop = QDir::homePath();
    QString path =
        QFileDialog::getSaveFileName(this, QString::fromUtf8("Créer un raccourci"),
                                     joinPath(desktop, baseNameOf(file) + QStringLiteral(".desktop")),
                                     QStringLiteral("Lanceur (*.desktop)"), nullptr,
                                     // An existing launcher is replaced without a question.
                                     QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    // The extension is added when the name lacks it, so "copie" is saved as "copie.desktop".
    if (!path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        path += QStringLiteral(".desktop");
    QString error;
    if (!createShortcut(file, path, &error))
        shared::MessageBox::critical(this, error);
}

void TSaveRestore::openFolders(const QStringList &storedPaths)
{
    for (const QString &stored : storedPaths) {
        // Stored paths for which FolderToOpen gives nothing are skipped.
        const QString folder = FolderToOpen(stored);
        if (!folder.isEmpty())
            platform::openWithDesktop(folder);
    }
}

void TSaveRestore::openFolderLink(const QString &file, int which)
{
    d->selected = file;
    const shared::JobSummary summary = shared::ReadJobSummary(file);
    // The stored lists are split rather than the shown texts: a shown text may be cut short, and
    // a folder name may hold a comma.
    if (which == 0)
        openFolders(shared::SplitList(summary.source, QLatin1Char('|')));
    else
        openFolders({summary.destination});
}

bool TSaveRestore::moveFileToFolder(const QString &file, const QString &folder)
{
    const QString target = joinPath(folder, fileNameOf(file));
    // Moving a file into its own folder changes nothing and counts as success.
    if (target == file)
        return true;
    QString error;
    // An existing file of that name in the target folder is never replaced by a move.
    const bool moved = MoveFileSafely(file, target, false, &error);
    if (!moved)
        shared::MessageBox::warning(this, QString::fromUtf8("Impossible de déplacer \"%1\" : %2")
                                              .arg(platform::displayFileName(fileNameOf(file)), error));
    // The panels are rebuilt even when the move failed, so they show what is on disk.
    rebuildPanels();
    return moved;
}

bool TSaveRestore::renameSelected(const QString &newName)
{
    const QString file = d->selected;
    if (file.isEmpty() || !fileExists(file) || IsRefusedFileName(newName))
        return false;
    // A group keeps its group extension: renamed as a job it would no longer list as a group.
    const QString extension = shared::IsGroupFilePath(file) ? QStringLiteral(".SG4") : QStringLiteral(".SV4");
    QString name = newName;
    if (name.endsWith(extension, Qt::CaseInsensitive))
        name.chop(extension.size());
    if (name.trimmed().isEmpty())
        return false;
    const QString target = joinPath(folderOf(file), name + extension);
    // Keeping the same name counts as no rename and gives false.
    if (target == file)
        return false;
    bool replace = false;
    struct stat st;
    // lstat also finds a link that points nowhere, so the question is asked for it too.
    if (::lstat(native(target).constData(), &st) == 0) {
        if (shared::MessageBox::warning(
                this, QString::fromUtf8("Le fichier existe déjà. Souhaitez vous l'écraser ?"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return false;
        replace = true;
    }
    QString error;
    const bool moved = MoveFileSafely(file, target, replace, &error);
    if (!moved)
        shared::MessageBox::warning(this, QString::fromUtf8("Impossible de renommer \"%1\" : %2")
                                              .arg(platform::displayFileName(fileNameOf(file)), error));
    rebuildPanels();
    return moved;
}

void TSaveRestore::askRename(const QString &file)
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("Oskane Sarvio 4"), QStringLiteral("Nouveau nom : "),
                              QLineEdit::Normal, baseNameOf(file), &ok);
    // A cancelled dialog leaves the selection as it was.
    if (!ok)
        return;
    d->selected = file;
    renameSelected(name);
}

QDialog *TSaveRestore::createPropertiesWindow(const QString &file, QWidget *parent)
{
    // The caller owns the dialog through its parent and decides when to show or delete it.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("propertiesWindow"));
    dialog->setWindowTitle(
        QString::fromUtf8("Propriétés de %1").arg(platform::displayFileName(fileNameOf(file))));
    auto *layout = new QVBoxLayout(dialog);
    auto *form = new QFormLayout;
    auto add = [&](const QString &label, const QString &value, const char *name) {
        auto *text = new QLabel(value, dialog);
        text->setObjectName(QLatin1String(name));
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        form->addRow(label, text);
    };
    const PanelSummary summary = ReadPanelSummary(file);
    struct stat st;
    // Size and date read "Inconnu" when the file cannot be stat'ed.
    const bool exists = ::stat(native(file).constData(), &st) == 0;
    add(QStringLiteral("Nom :"), platform::displayFileName(fileNameOf(file)), "name");
    add(QStringLiteral("Dossier :"), platform::displayFileName(folderOf(file)), "folder");
    add(QStringLiteral("Type :"),
        summary.isGroup ? QStringLiteral("Groupe Sarvio") : QStringLiteral("Copie Sarvio"), "kind");
    add(QStringLiteral("Taille :"), exists ? shared::FormatSize(st.st_size) : QStringLiteral("Inconnu"),
        "size");
    add(QStringLiteral("Modifié le :"),
        exists ? QLocale().toString(QDateTime::fromSecsSinceEpoch(st.st_mtime), QLocale::ShortFormat)
               : QStringLiteral("Inconnu"),
        "modified");
    add(QStringLiteral("Description :"), summary.description, "description");
    // Groups show their entries; jobs show sources, destination, last run and GUID.
    if (summary.isGroup) {
        add(GroupCountText(int(summary.groupNames.size())).trimmed(), GroupNamesText(summary.groupNames),
            "entries");
    } else {
        add(QStringLiteral("Source :"), SourcesText(summary.sources), "sources");
        add(QStringLiteral("Destination :"), DestinationText(summary.destination), "destination");
        add(QStringLiteral("Dernier lancement :"),
            summary.lastRun.isEmpty() ? QStringLiteral("Jamais")
                                      : shared::FormatRelativeTime(summary.lastRun),
            "lastRun");
        const QString guid = shared::ReadJobGuid(file);
        add(QStringLiteral("GUID :"), guid.isEmpty() ? QStringLiteral("Inconnu") : guid, "guid");
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *close = buttons->addButton(QStringLiteral("Fermer"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(460, dialog->sizeHint().height());
    return dialog;
}

QMenu *TSaveRestore::createPanelMenu(QWidget *parent)
{
    const QString file = d->selected;
    // None counts as save, so the save-only commands are enabled.
    const bool save = d->flavour != Restore;
    // The caller owns the menu.
    auto *menu = new QMenu(parent);
    // Each command works on the file the menu was opened for, then forgets the selection.
    auto add = [this, file](QMenu *into, const QString &text, std::function<void()> command) {
        QAction *action = into->addAction(text);
        connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
            command();
            // Each command clears the selection once it has run, whatever the command did.
            d->selected.clear();
        });
        return action;
    };

    QMenu *sendTo = menu->addMenu(QStringLiteral("Envoyer &vers"));
    add(sendTo, QString::fromUtf8("Sauvegarde au &démarrage"), [file] {
        (void)shared::WriteStaticSchedule(file, 0, true);
    })->setEnabled(save);
    add(sendTo, QString::fromUtf8("Sauvegarde à la &fermeture"), [file] {
        (void)shared::WriteStaticSchedule(file, 1, true);
    })->setEnabled(save);
    QMenu *treeMenu = sendTo->addMenu(QStringLiteral("&Arborescence"));
    std::function<void(QMenu *, const QString &, int)> fillTree = [&](QMenu *into, const QString &folder,
                                                                      int depth) {
        for (const QString &name : subfolders(folder)) {
            const QString path = joinPath(folder, name);
            const QString caption = shared::DoubleAccelerators(platform::displayFileName(name));
            // A folder that has subfolders becomes a submenu and cannot itself be picked as the
            // target. At the depth limit it becomes a plain entry.
            if (depth + 1 < kMaxTreeDepth && !subfolders(path).isEmpty()) {
                fillTree(into->addMenu(caption), path, depth + 1);
            } else {
                // The folder travels with the entry, so no caption has to be read back as a path.
                add(into, caption, [this, file, path] {
                    const QString target = joinPath(path, fileNameOf(file));
                    if (shared::MessageBox::warning(
                            this,
                            QString::fromUtf8("Déplacer \"%1\" vers \"%2\" ?")
                                .arg(platform::displayFileName(file), platform::displayFileName(target)),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
                        moveFileToFolder(file, path);
                });
            }
        }
    };
    fillTree(treeMenu, withoutTrailingSlash(shared::GetCopiesDir()), 0);
    // Disabled when the copies folder has no subfolders.
    treeMenu->setEnabled(!treeMenu->isEmpty());

    QMenu *tools = menu->addMenu(QStringLiteral("A&ccessoires"));
    add(tools, QStringLiteral("Copier &chemin"), [file] { QApplication::clipboard()->setText(file); });
    add(tools, QStringLiteral("Copier &GUID"),
        [file] { QApplication::clipboard()->setText(shared::ReadJobGuid(file)); });
    add(tools, QString::fromUtf8("&Propriétés du fichier"), [this, file] {
        QDialog *dialog = createPropertiesWindow(file, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    add(tools, QStringLiteral("Voir comme &texte"), [file] { platform::openWithDesktop(file); });

    const bool isJob = shared::IsJobFilePath(file);
    add(menu, QStringLiteral("Voir source"), [this, file] { openFolderLink(file, 0); })->setEnabled(isJob);
    add(menu, QStringLiteral("Voir cible"), [this, file] { openFolderLink(file, 1); })->setEnabled(isJob);
    menu->addSeparator();
    add(menu, QString::fromUtf8("Ré&initialiser"), [this, file] {
        reinitialiseFile(file);
    })->setEnabled(isJob);
    add(menu, QStringLiteral("Re&nommer"), [this, file] { askRename(file); });
    menu->addSeparator();
    add(menu, QStringLiteral("&Sauvegarder"), [file] { shared::StartEngine(file, {}); })->setEnabled(save);
    add(menu, QStringLiteral("&Restaurer"),
        [file] { shared::StartEngine(file, {QStringLiteral("/restore")}); });
    add(menu, QStringLiteral("&Editer"), [this, file] { editFile(file); });
    add(menu, QStringLiteral("S&upprimer"), [this, file] { deleteFile(file); });
    add(menu, QString::fromUtf8("Créer r&accourci"), [this, file] { askShortcut(file); });
    add(menu, QString::fromUtf8("Ajouter à la liste &groupée"), [this, file] {
        addToGroupList(file);
    })->setEnabled(save);
    return menu;
}

// --- import ---------------------------------------------------------------------------------------------

void TSaveRestore::showImportMenu()
{
    QMenu menu(this);
    const QString filter = QStringLiteral("Copies et groupes SV (*.sv4 *.sg4 *.SV4 *.SG4)");
    QAction *copy = menu.addAction(QStringLiteral("Copier le &fichier"));
    QAction *link = menu.addAction(QStringLiteral("Créer un &lien"));
    // The menu opens at the mouse; closing it without a choice does nothing.
    QAction *chosen = menu.exec(QCursor::pos());
    if (chosen == copy) {
        const QStringList files =
            QFileDialog::getOpenFileNames(this, QStringLiteral("Importer copie"), QString(), filter);
        if (!files.isEmpty())
            importCopies(files);
    } else if (chosen == link) {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("Importer copie"), QString(), filter);
        if (!file.isEmpty())
            importLinks({file});
    }
}

void TSaveRestore::importCopies(const QStringList &files)
{
    QStringList imported;
    const QString folder = currentFolder();
    for (const QString &source : files) {
        const QString name = fileNameOf(source);
        const QString target = joinPath(folder, name);
        // A file already in the shown folder is skipped.
        if (target == source)
            continue;
        bool replace = false;
        struct stat st;
        if (::lstat(native(target).constData(), &st) == 0) {
            if (shared::MessageBox::warning(
                    this,
                    QString::fromUtf8(
                        "Un fichier du nom de \"%1\" existe déjà dans le répertoire courant.\r\nEcraser ?")
                        .arg(platform::displayFileName(name)),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                continue;
            replace = true;
        }
        // A copy that fails is skipped without a message and left out of the success list.
        if (!CopyFileSafely(source, target, replace))
            continue;
        // Yes, the default, keeps the copy's user data; No resets it in the new file.
        if (shared::MessageBox::information(
                this,
                QString::fromUtf8("Souhaitez vous conserver les données utilisateur de la copie \"%1\" ?")
                    .arg(platform::displayFileName(name)),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::No)
            (void)shared::resetJobUserData(target);
        imported << platform::displayFileName(name);
    }
    if (imported.isEmpty())
        return;
    shared::MessageBox::information(this,
                                    QString::fromUtf8("Les copies importées avec succès sont :\r\n\r\n%1")
                                        .arg(imported.join(QStringLiteral("\r\n"))));
    rebuildPanels();
}

void TSaveRestore::importLinks(const QStringList &files)
{
    for (const QString &file : files)
        (void)shared::CreateLink(file, currentFolder());
    // The new links show at the next idleWork, not at once.
    markForRefresh();
}

// --- grouped list ------------------------------------------------------------------------------------

void TSaveRestore::fillGroupView()
{
    d->groupView->clear();
    for (const QString &path : std::as_const(d->groupList)) {
        auto *item = new QListWidgetItem(platform::displayFileName(path), d->groupView);
        item->setData(kPathRole, path);
        // The items are not drop-enabled, so a dragged entry lands between items rather than onto
        // one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    }
}

void TSaveRestore::syncGroupListFromView()
{
    QStringList list;
    for (int row = 0; row < d->groupView->count(); ++row)
        list << d->groupView->item(row)->data(kPathRole).toString();
    d->groupList = list;
}

void TSaveRestore::loadGroupList()
{
    const QString path = shared::GroupListPath();
    // A missing list file gives an empty list.
    d->groupList = fileExists(path) ? shared::LoadGroupList(path) : QStringList();
    fillGroupView();
}

void TSaveRestore::saveGroupList() const
{
    (void)shared::SaveGroupList(shared::GroupListPath(), d->groupList);
}

void TSaveRestore::addToGroupList(const QString &file)
{
    // The view is refilled only when the list changed.
    if (shared::AddToGroupList(d->groupList, file))
        fillGroupView();
}

QStringList TSaveRestore::groupList() const
{
    return d->groupList;
}

void TSaveRestore::removeGroupEntries(const QList<int> &rows)
{
    QList<int> sorted = rows;
    // Rows are removed from the highest down, so earlier removals do not shift the rest;
    // duplicates and rows out of range are dropped, so {1, 3, 1} removes rows 3 then 1.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int row : std::as_const(sorted)) {
        if (row >= 0 && row < d->groupList.size())
            d->groupList.removeAt(row);
    }
    fillGroupView();
}

void TSaveRestore::clearGroupList()
{
    d->groupList.clear();
    fillGroupView();
}

void TSaveRestore::moveGroupEntries(const QList<int> &rows, int beforeRow)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList moving;
    QStringList staying;
    QString anchor =
        beforeRow >= 0 && beforeRow < d->groupList.size() ? d->groupList.at(beforeRow) : QString();
    for (int row = 0; row < d->groupList.size(); ++row) {
        if (sorted.contains(row))
            moving << d->groupList.at(row);
        else
            staying << d->groupList.at(row);
    }
    // Dropped on one of the moved entries: they stay where that entry was.
    qsizetype at = staying.size();
    // With A B C D E, moving rows {1, 3} before row 4 keeps A C E, finds E at 2 and gives A C B D
    // E. Before row 3, which is moved itself, it counts the rows 0 and 2 kept above 3, so the
    // moved entries go at 2.
    if (!anchor.isEmpty()) {
        const qsizetype index = staying.indexOf(anchor);
        if (index >= 0)
            at = index;
        else {
            at = 0;
            for (int row = 0; row < beforeRow; ++row)
                if (!sorted.contains(row))
                    ++at;
        }
    }
    for (qsizetype i = 0; i < moving.size(); ++i)
        staying.insert(at + i, moving.at(i));
    d->groupList = staying;
    fillGroupView();
}

int TSaveRestore::groupListHeight() const
{
    // The live height while the panel is shown, otherwise the last height loaded from the
    // settings.
    if (d->groupPanel->isVisible())
        return d->groupPanel->height();
    return d->groupHeight;
}

int TSaveRestore::afterRunChoice() const
{
    return d->afterRun;
}

void TSaveRestore::setAfterRunChoice(int index)
{
    // Wraps any index into 0..5, and the combo follows.
    d->afterRun = ((index % kAfterRunChoices) + kAfterRunChoices) % kAfterRunChoices;
    d->afterRunCombo->setCurrentIndex(d->afterRun);
}

void TSaveRestore::runGroupList()
{
    if (d->groupList.isEmpty())
        return;
    const QStringList switches{QStringLiteral("/maskname"), QStringLiteral("/postaction%1").arg(d->afterRun)};
    // A single entry is started directly, with no group file.
    if (d->groupList.size() == 1) {
        shared::StartEngine(d->groupList.first(), switches);
        return;
    }
    QString error;
    const QString group = shared::WriteTempGroup(d->groupList, &error);
    if (group.isEmpty()) {
        shared::MessageBox::critical(this, error);
        return;
    }
    // The temporary group file is recorded in the console's temporary files.
    ConsoleState::instance().temporaryFiles << group;
    shared::StartEngine(group, switches);
}

} // namespace sv::console::forms
