/*
 * Browses saved reports: a folder tree of the reports folder on the left, a list whose bold rows
 * are report files with one child row per run, and under it a summary, a success gauge and a
 * viewer for the selected run's text. A folder click goes through rebuildTree, which asks
 * ReportIndex for the files and lets addReportFile turn each file's runs into rows; each run row
 * holds an index into m_runs. Selecting a run makes a RunBlockReader that a zero-interval timer
 * drains in slices into the viewer. Commands change files on disk, then either rebuild at once or
 * only set m_invalidated and leave the rebuild to the next caller that checks isInvalidated. The
 * m_rebuilding and m_updatingFolders flags keep nested event processing and the tree's own
 * itemChanged signals from starting a second rebuild or a false rename.
 */
#include "console/forms/ReportForm.h"

#include "console/ConsoleState.h"
#include "console/forms/LoadingForm.h"
#include "console/forms/ReportViewer.h"
#include "platform/FileNames.h"
#include "platform/Process.h"
#include "shared/FastReg.h"
#include "shared/LinkFile.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QSaveFile>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::console::forms {

using shared::MessageBox;

namespace {

// Item data roles, all on column 0: the file path of a list row or folder item, the run's index
// into m_runs (-1 on a file row), and a folder item's name as shown before the user edits it.
constexpr int kPathRole = Qt::UserRole;
constexpr int kRunRole = Qt::UserRole + 1;
constexpr int kShownNameRole = Qt::UserRole + 2;
// Progress steps per file, so that one long file moves the bar too.
constexpr int kStepsPerFile = 100;
// Lines of the file read per slice while a run's text comes into the viewer.
constexpr int kLinesPerSlice = 20000;
// Bounds for the viewer's point size; changeFontSize beeps at a press that would leave 3..50, and
// the constructor clamps the saved setting into the same range.
constexpr int kCopyColumnWidth = 200;
constexpr int kLargestFont = 50;
constexpr int kSmallestFont = 3;
// A column layout is a few dozen bytes; anything larger is not one.
constexpr qint64 kMaxColumnLayout = 64 * 1024;
// The widths a layout file may give a column.
constexpr int kMinColumnWidth = 8;
// The same bounds clamp the widths saveColumnLayout writes, so a saved file always passes
// loadColumnLayout's check.
constexpr int kMaxColumnWidth = 10000;

// File dialog filters; the report filter lists each mix of case of the rp4 suffix, since the
// filter patterns are matched with case.
const QString kReportFilter = QStringLiteral("Rapports SV (*.rp4 *.RP4 *.Rp4 *.rP4)");
const QString kTextFilter = QStringLiteral("Fichiers texte (*.txt);;Tous les fichiers (*)");

// One shared set of dialog overrides; members left empty make each command fall back to the real
// Qt dialog, and setDialogs replaces the whole set.
TReportForm::Dialogs &dialogs()
{
    static TReportForm::Dialogs instance;
    return instance;
}

// Paths go through the platform's file name encoding before any POSIX call, and names read back
// are decoded the same way.
QByteArray nativeName(const QString &path)
{
    return platform::encodeFileName(path);
}

// The part after the last slash: "/a/b.rp4" gives "b.rp4", and a path with no slash is returned
// whole.
QString fileNameOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// Adds a slash only when the folder lacks one: "/r" and "x" give "/r/x", as do "/r/" and "x".
QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A folder's subfolders by name; links to folders are left out, so a link pointing back up the
// tree cannot make it endless.
QStringList subfolderNames(const QString &folder, bool firstOnly = false)
{
    // A folder that cannot be opened yields an empty list, which addFolderItem reads as having no
    // subfolders.
    QStringList names;
    const QByteArray base = nativeName(folder);
    if (DIR *dir = ::opendir(base.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            // Names starting with a dot are skipped, which covers "." and ".." as well as hidden
            // folders.
            if (name.startsWith('.'))
                continue;
            struct stat st = {};
            const QByteArray full = base + '/' + name;
            // lstat, not stat: a link reports itself and not its target, so it fails S_ISDIR and
            // is skipped.
            if (::lstat(full.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
                continue;
            names.append(platform::decodeFileName(name));
            // firstOnly stops at the first folder found; callers only ask whether any exists, so
            // the order of that one entry does not matter.
            if (firstOnly)
                break;
        }
        ::closedir(dir);
    }
    // Case-blind numeric order, so "run2" comes before "run10" and "Beta" sorts among "alpha" and
    // "gamma".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return names;
}

// A name the user typed for a folder: one path component.
bool isValidFolderName(const QString &name)
{
    // Rejects empty or blank names, any slash, "." and "..", and embedded NULs; other leading or
    // trailing spaces are kept as typed.
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && name != QStringLiteral(".") &&
           name != QStringLiteral("..") && !name.contains(QChar(0));
}

// Renames without ever replacing an existing folder or file.
bool renameNoReplace(const QString &from, const QString &to, QString *error)
{
    // Works on paths in the platform encoding, both relative to the current directory through
    // AT_FDCWD.
    const QByteArray source = nativeName(from);
    const QByteArray target = nativeName(to);
    // RENAME_NOREPLACE makes the kernel refuse with EEXIST when the target exists, in one step
    // with no gap between check and rename.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the flag itself is unsupported here; any other errno, such as EEXIST,
    // falls straight to the message.
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system that cannot refuse by itself: look first.
        struct stat st = {};
        // When the target exists, errno is set to EEXIST so the message reads as a name clash
        // rather than the unsupported flag.
        if (::lstat(target.constData(), &st) == 0) {
            errno = EEXIST;
        } else if (::rename(source.constData(), target.constData()) == 0) {
            return true;
        }
    }
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Copies a file through a temporary name beside the target, renamed over it once complete, so
// that a full disc or a crash never leaves the target half written or costs the older file.
bool copyFileAtomically(const QString &from, const QString &to, QString *error)
{
    // The source is opened by ReportIndex's reader, which fills error on failure.
    QFile source;
    if (!ReportIndex::openForReading(from, source, error))
        return false;
    // QSaveFile writes to a temporary file and only replaces the target on commit.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        *error = target.errorString();
        return false;
    }
    // Copies in 1 MiB blocks; the buffer is left uninitialised since each read fills only what it
    // returns.
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(block.data(), block.size());
        // A read error or a short write drops the temporary file through cancelWriting, leaving
        // any existing target as it was.
        if (n < 0) {
            *error = source.errorString();
            target.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (target.write(block.constData(), n) != n) {
            *error = target.errorString();
            target.cancelWriting();
            return false;
        }
    }
    // commit renames the temporary file over the target; if that fails the old file stays and the
    // error is passed back.
    if (!target.commit()) {
        *error = target.errorString();
        return false;
    }
    return true;
}

// Compares device and inode, so two different paths to one file (through a link, say) count as the
// same; if either path does not exist, the result is false.
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa = {};
    struct stat sb = {};
    return ::stat(nativeName(a).constData(), &sa) == 0 && ::stat(nativeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The slash keeps a sibling with a longer name outside: "/r/ab" is not inside "/r/a", while "/r/a"
// and "/r/a/b" are.
bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

// --- construction -----------------------------------------------------------------------------

TReportForm::TReportForm(QWidget *parent) : QWidget(parent)
{
    // The object names set here and below let children be looked up by name, as showImportMenu
    // does for its two actions.
    setObjectName(QStringLiteral("ReportForm"));
    setWindowTitle(QStringLiteral("Voir les rapports"));
    // The starting folder is needed before buildWindow; showEvent resets it to the reports folder
    // each time the view is shown.
    m_currentFolder = shared::GetReportsDir();
    // Read once, at creation: the main window saves the size on close whether or not the view
    // was shown, and switching views must not undo the user's choice of the session.
    m_fontHeight =
        std::clamp(shared::readSetting(shared::Setting::ReportFontHeight), kSmallestFont, kLargestFont);
    // loadColumnLayout needs the list and its six columns, so it must come after the window is
    // built.
    buildWindow();
    loadColumnLayout();
}

TReportForm::~TReportForm()
{
    // The layout is written on destruction, so any column moves or resizes of the session are
    // kept.
    saveColumnLayout();
}

// Every action gets this form as parent, which lets findChild locate it by object name.
QAction *TReportForm::makeAction(const QString &name, const QString &text, const QString &hint)
{
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    // A hint is "short|long": the short part for the tool tip, the long one for the status bar.
    if (!hint.isEmpty()) {
        action->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        action->setStatusTip(hint.section(QLatin1Char('|'), 1));
    }
    return action;
}

// Builds the toolbar, the folder tree and, on the right, the list above the summary row and
// viewer, then wires each action and signal to its handler.
void TReportForm::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    QAction *acDelete = makeAction(QStringLiteral("acDelete"), QStringLiteral("Supprimer le rapport"),
                                   QStringLiteral("Supprimer|Supprime le rapport sélectionné"));
    QAction *acSaveAs = makeAction(
        QStringLiteral("acSaveAs"), QStringLiteral("Enregistrer sous"),
        QStringLiteral("Enregistrer|Enregistre le texte du rapport affiché dans un fichier *.txt"));
    QAction *acImport = makeAction(QStringLiteral("acImport"), QStringLiteral("Importer"),
                                   QStringLiteral("Importer|Importe des rapports dans le dossier Rapports"));
    QAction *acShowFiles = makeAction(
        QStringLiteral("acShowFiles"), QStringLiteral("Voir les fichiers"),
        QStringLiteral("Voir les fichiers|Ouvre le gestionnaire de fichiers dans le dossier des rapports"));
    QAction *acRefresh = makeAction(QStringLiteral("acRefresh"), QStringLiteral("Actualiser"),
                                    QStringLiteral("Actualiser|Relit les rapports du dossier"));
    QAction *acNewFolder =
        makeAction(QStringLiteral("acNewFolder"), QStringLiteral("Nouveau dossier"),
                   QStringLiteral("Nouveau dossier|Crée un dossier dans le dossier courant"));
    QAction *acImportCopy =
        makeAction(QStringLiteral("acImportCopy"), QStringLiteral("Copier le fichier"), {});
    QAction *acImportLink = makeAction(QStringLiteral("acImportLink"), QStringLiteral("Créer un lien"), {});
    QAction *acViewerSaveAs =
        makeAction(QStringLiteral("acViewerSaveAs"), QStringLiteral("Enregistrer &sous..."), {});
    QAction *acLarger = makeAction(QStringLiteral("acLarger"), QStringLiteral("Plus &gros"), {});
    QAction *acSmaller = makeAction(QStringLiteral("acSmaller"), QStringLiteral("Plus &petit"), {});
    acDelete->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    acSaveAs->setIcon(QIcon::fromTheme(QStringLiteral("document-save-as")));
    acImport->setIcon(QIcon::fromTheme(QStringLiteral("document-import")));
    acShowFiles->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));
    acRefresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    acNewFolder->setIcon(QIcon::fromTheme(QStringLiteral("folder-new")));
    acLarger->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    acSmaller->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    // Added to the form with a WidgetWithChildrenShortcut context, so these shortcuts work only
    // while focus is inside this view and do not clash with other views' keys.
    for (QAction *action : {acLarger, acSmaller, acViewerSaveAs}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    // The two import actions are not on the toolbar; showImportMenu finds them by their object
    // names, so those names must not change.
    addAction(acImportCopy);
    addAction(acImportLink);

    connect(acDelete, &QAction::triggered, this, &TReportForm::deleteSelectedReport);
    connect(acSaveAs, &QAction::triggered, this, &TReportForm::saveShownText);
    connect(acViewerSaveAs, &QAction::triggered, this, &TReportForm::saveShownText);
    connect(acImport, &QAction::triggered, this, &TReportForm::showImportMenu);
    connect(acImportCopy, &QAction::triggered, this, &TReportForm::importCopies);
    connect(acImportLink, &QAction::triggered, this, &TReportForm::importLink);
    connect(acShowFiles, &QAction::triggered, this, &TReportForm::showFiles);
    connect(acRefresh, &QAction::triggered, this, &TReportForm::invalidateView);
    connect(acNewFolder, &QAction::triggered, this, &TReportForm::newFolder);
    connect(acLarger, &QAction::triggered, this, [this] { changeFontSize(+1); });
    connect(acSmaller, &QAction::triggered, this, [this] { changeFontSize(-1); });

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("tbReports"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addActions({acDelete, acSaveAs, acImport, acShowFiles, acRefresh, acNewFolder});
    layout->addWidget(toolBar);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splFolders"));
    layout->addWidget(split, 1);

    m_folders = new QTreeWidget(split);
    m_folders->setObjectName(QStringLiteral("tvFolders"));
    m_folders->setHeaderHidden(true);
    // F2 or a click on an already selected folder starts editing its name; the edit arrives
    // through itemChanged in handleFolderRenamed.
    m_folders->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Subfolders are read only when a folder is expanded, through the placeholder child that
    // addFolderItem adds.
    connect(m_folders, &QTreeWidget::itemExpanded, this, &TReportForm::fillFolderItem);
    // Both a click and keyboard activation switch the list to that folder.
    connect(m_folders, &QTreeWidget::itemClicked, this, &TReportForm::handleFolderClicked);
    connect(m_folders, &QTreeWidget::itemActivated, this, &TReportForm::handleFolderClicked);
    connect(m_folders, &QTreeWidget::itemChanged, this, &TReportForm::handleFolderRenamed);

    auto *right = new QSplitter(Qt::Vertical, split);
    right->setObjectName(QStringLiteral("splViewer"));
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 800});

    m_list = new QTreeWidget(right);
    m_list->setObjectName(QStringLiteral("tvReports"));
    m_list->setHeaderLabels({QStringLiteral("Copie"), QStringLiteral("Copiés"), QStringLiteral("Erreurs"),
                             QStringLiteral("Traités"), QStringLiteral("Date"), QStringLiteral("Heure")});
    // The copy name gets more room than the others: the tree's indentation takes its share.
    const int widths[] = {kCopyColumnWidth, 75, 75, 75, 100, 75};
    // The six widths here match the six header labels above; a saved layout may override them
    // after construction.
    for (int column = 0; column < 6; ++column)
        m_list->setColumnWidth(column, widths[column]);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &TReportForm::showSelectedRow);
    // The filter lets eventFilter catch the Delete key on the list.
    m_list->installEventFilter(this);

    auto *lower = new QWidget(right);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    auto *summaryRow = new QHBoxLayout;
    // The success label and gauge keep to the right edge, the gauge 13 pixels from it.
    summaryRow->setContentsMargins(6, 4, 13, 4);
    m_summary = new QLabel(lower);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setTextFormat(Qt::RichText);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryRow->addWidget(m_summary, 1);
    auto *successBox = new QVBoxLayout;
    m_successLabel = new QLabel(lower);
    m_successLabel->setObjectName(QStringLiteral("lblSuccess"));
    m_successLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The gauge runs 0..100 and receives the success rate of the selected run.
    m_gauge = new QProgressBar(lower);
    m_gauge->setObjectName(QStringLiteral("pbSuccess"));
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setTextVisible(false);
    m_gauge->setFixedWidth(180);
    successBox->addWidget(m_successLabel, 0, Qt::AlignRight);
    successBox->addWidget(m_gauge, 0, Qt::AlignRight);
    summaryRow->addLayout(successBox);
    lowerLayout->addLayout(summaryRow);

    // The viewer's context menu offers save and the two size actions, which are the same actions
    // that carry the shortcuts.
    m_viewer = new TReportViewer(lower);
    m_viewer->setObjectName(QStringLiteral("viewer"));
    m_viewer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_viewer, &QWidget::customContextMenuRequested, this, [=, this](const QPoint &pos) {
        QMenu menu(m_viewer);
        menu.addActions({acViewerSaveAs, acLarger, acSmaller});
        menu.exec(m_viewer->viewport()->mapToGlobal(pos));
    });
    // Status slot 1 shows the cursor as line : column, both counted from 1, so the first character
    // gives "1 : 1"; slot 0 holds the report path and slot 2 the line count.
    connect(m_viewer, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const QTextCursor cursor = m_viewer->textCursor();
        Q_EMIT statusText(
            1, QStringLiteral("%1 : %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
    });
    lowerLayout->addWidget(m_viewer, 1);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 2);

    // Progress window for long listings; its cancel button is routed to quitRequested.
    m_loading = new TLoadingForm(this);
    connect(m_loading, &TLoadingForm::cancelRequested, this, &TReportForm::quitRequested);

    // A zero-interval single-shot timer: each timeout loads one slice, then goes back to the event
    // loop so the window keeps responding during a long run.
    m_blockTimer = new QTimer(this);
    m_blockTimer->setSingleShot(true);
    m_blockTimer->setInterval(0);
    connect(m_blockTimer, &QTimer::timeout, this, &TReportForm::loadBlockSlice);

    // The font height read in the constructor is applied once the viewer exists.
    m_viewer->setPointSize(m_fontHeight);
}

void TReportForm::setDialogs(const Dialogs &newDialogs)
{
    // Replaces the whole set of overrides at once.
    dialogs() = newDialogs;
}

// --- column layout ----------------------------------------------------------------------------

QString TReportForm::columnLayoutPath()
{
    // Named after the program like the Windows version's file, but kept in the configuration
    // folder: an installed program's own folder is not writable.
    return shared::GetConfigDir() + QStringLiteral("/jobconsole.cln");
}

// The layout file is two lines of text: "Order=" the columns from left to right, "Widths=" the
// width of each column, both as numbers separated by commas. It is read by this code alone, never
// handed to the header's own binary state reader: that reader trusts what it reads (a damaged
// file could crash the console at every start or ask for gigabytes).
void TReportForm::loadColumnLayout()
{
    // Any file that fails to open, or is larger than kMaxColumnLayout, leaves the default layout
    // unchanged.
    QFile file;
    if (!ReportIndex::openForReading(columnLayoutPath(), file) || file.size() > kMaxColumnLayout)
        return;
    // The column count sets how many numbers each line must hold and the highest column number
    // that Order may name.
    const int columns = m_list->columnCount();
    // One number per column, each within its bounds; nothing when the text is not that.
    const auto numbers = [columns](const QString &text, int low, int high) {
        // Any wrong item empties the whole result; an empty text splits into one empty item, which
        // fails toInt.
        QList<int> values;
        const QStringList items = text.split(QLatin1Char(','));
        for (const QString &item : items) {
            bool ok = false;
            const int value = item.trimmed().toInt(&ok);
            // items.size() is checked against the column count for each item, so a line with five
            // or seven numbers gives nothing even when every number is valid.
            if (!ok || value < low || value > high || items.size() != columns)
                return QList<int>();
            values.append(value);
        }
        return values;
    };
    // Both lists start empty; only the first Order and first Widths line that parse are used.
    QList<int> order;
    QList<int> widths;
    // Lines are trimmed, so the "\r\n" endings that saveColumnLayout writes make no difference.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // The isEmpty tests skip later duplicates, though a line that failed to parse leaves its
        // list empty and a later line of that kind may still fill it.
        if (line.startsWith(QLatin1String("Order=")) && order.isEmpty())
            order = numbers(line.mid(6), 0, columns - 1);
        else if (line.startsWith(QLatin1String("Widths=")) && widths.isEmpty())
            widths = numbers(line.mid(7), kMinColumnWidth, kMaxColumnWidth);
    }
    // A damaged file leaves the default layout.
    QList<int> sorted = order;
    // Order must be a permutation: six values in 0..5 with no two equal after sorting, for example
    // "5,0,1,2,3,4".
    std::sort(sorted.begin(), sorted.end());
    if (widths.size() != columns || order.size() != columns ||
        std::adjacent_find(sorted.cbegin(), sorted.cend()) != sorted.cend())
        return;
    QHeaderView *header = m_list->header();
    // Each pass moves the column that belongs at position visual into it, and later passes never
    // move an earlier position again; for "5,0,1,2,3,4", column 5 moves to the front and the rest
    // shift right.
    for (int visual = 0; visual < columns; ++visual)
        header->moveSection(header->visualIndex(order.at(visual)), visual);
    // Widths are indexed by column, not by screen position, matching how saveColumnLayout writes
    // them.
    for (int column = 0; column < columns; ++column)
        header->resizeSection(column, widths.at(column));
}

// Writes the two lines that loadColumnLayout reads, through QSaveFile so an old file is kept whole
// if writing fails.
void TReportForm::saveColumnLayout() const
{
    const QHeaderView *header = m_list->header();
    QStringList order;
    QStringList widths;
    // index is a screen position for Order, where logicalIndex gives the column shown there, but
    // sectionSize takes a column, so Widths is listed by column.
    for (int index = 0; index < header->count(); ++index) {
        order << QString::number(header->logicalIndex(index));
        // The clamp keeps every written width inside the range the reader accepts.
        widths << QString::number(std::clamp(header->sectionSize(index), kMinColumnWidth, kMaxColumnWidth));
    }
    const QByteArray text =
        (QStringLiteral("Order=") + order.join(QLatin1Char(',')) + QStringLiteral("\r\nWidths=") +
         widths.join(QLatin1Char(',')) + QStringLiteral("\r\n"))
            .toUtf8();
    QSaveFile file(columnLayoutPath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    // A short write discards the temporary file, leaving the last good layout on disk.
    if (file.write(text) == text.size())
        file.commit();
    else
        file.cancelWriting();
}

// --- showing the view -------------------------------------------------------------------------

void TReportForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window; only
    // a show the program asks for resets the view.
    if (event->spontaneous())
        return;
    // Each show starts back at the reports folder.
    m_currentFolder = shared::GetReportsDir();
    refreshFolderTree();
    // The list is rebuilt once the view is on screen; a rebuild the frame asks for meanwhile
    // makes this one unnecessary (and must not be repeated: it consumes the pending list).
    invalidateView();
    // Deferred so the window paints before the listing starts; the check drops it when the view
    // was hidden or a rebuild already cleared m_invalidated.
    QTimer::singleShot(0, this, [this] {
        if (m_invalidated && isVisible())
            rebuildTree(m_currentFolder);
    });
}

// Only a Delete press without modifiers is consumed; every other event reaches the list normally.
bool TReportForm::eventFilter(QObject *watched, QEvent *event)
{
    // The Delete key on the list deletes the selected report.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        deleteSelectedReport();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TReportForm::invalidateView()
{
    // Only marks the view stale; the rebuild happens when something checks isInvalidated, or in
    // showEvent's deferred step.
    m_invalidated = true;
}

bool TReportForm::isInvalidated() const
{
    return m_invalidated;
}

QString TReportForm::currentFolder() const
{
    return m_currentFolder;
}

int TReportForm::reportFontHeight() const
{
    return m_fontHeight;
}

// --- the list ---------------------------------------------------------------------------------

void TReportForm::rebuildTree(const QString &folder)
{
    // Guards against re-entry: rebuildTree calls processEvents, and a folder click handled during
    // it would otherwise start a second rebuild on the same list.
    if (m_rebuilding) {
        // Asked from inside a listing (its progress lets events through): done once it ends.
        m_rebuildAgain = true;
        m_rebuildAgainFolder = folder;
        return;
    }
    // If the form is destroyed during the listing, this flag is never reset, since the early
    // return below leaves with no object to reset.
    m_rebuilding = true;
    // The guarded pointer becomes null if the form is destroyed during processEvents; every step
    // after such a call checks it before touching a member.
    const QPointer<TReportForm> self(this);
    {
        const BusyMark busy;
        // An empty folder means the reports folder.
        m_currentFolder = folder.isEmpty() ? shared::GetReportsDir() : folder;
        // The shown run refers to rows and m_runs entries that are about to be cleared, so its
        // reader and display are dropped first.
        clearShownRun();
        m_list->clear();
        m_runs.clear();

        ConsoleState &state = ConsoleState::instance();
        QStringList files;
        // A pending list of reports is shown once in place of the folder's files and consumed
        // here; list mode is then turned off whichever branch was taken.
        if (state.reportListMode && !state.pendingReports.isEmpty()) {
            files = ReportIndex::reportFilesOfList(state.pendingReports);
            state.pendingReports.clear();
        } else {
            files = ReportIndex::reportFilesOfFolder(m_currentFolder);
        }
        state.reportListMode = false;

        // The range gets kStepsPerFile steps per file, with the count capped at 2^20 so the
        // product (at most 104,857,600) fits in an int.
        m_loading->start(static_cast<int>(std::min<qsizetype>(files.size(), 1 << 20)) * kStepsPerFile);
        m_loading->show();
        // Lets the progress window appear before the first file is read.
        QCoreApplication::processEvents();
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Stops on a cancelled listing as well as a destroyed form; the rows added so far stay
            // in the list.
            if (!self || m_loading->stopRequested())
                break;
            // The index tells addReportFile where this file's share of the bar starts.
            addReportFile(files.at(i), static_cast<int>(i), static_cast<int>(files.size()));
            // Rechecked after the call, since addReportFile runs the event loop as it reads.
            if (!self)
                break;
            m_loading->setValue(static_cast<int>(i + 1) * kStepsPerFile);
            QCoreApplication::processEvents();
        }
        if (!self)
            return;
        m_loading->hide();
        // Cleared only after a listing that ran to its end or was cancelled, not when the form is
        // gone.
        m_invalidated = false;
    }
    m_rebuilding = false;
    // A rebuild requested during this listing runs once, on the next pass of the event loop, for
    // the last folder requested.
    if (m_rebuildAgain) {
        m_rebuildAgain = false;
        QTimer::singleShot(0, this, [this, again = m_rebuildAgainFolder] { rebuildTree(again); });
    }
}

// Adds one bold row for the file, its name spanning all columns, and one child row per run read
// from it; count is unused.
void TReportForm::addReportFile(const QString &path, int index, int /*count*/)
{
    // A listed report that is missing gets no row.
    if (!ReportIndex::isRegularFile(path))
        return;
    auto *fileItem = new QTreeWidgetItem;
    fileItem->setText(0, platform::displayFileName(fileNameOf(path)));
    fileItem->setToolTip(0, platform::displayFileName(path));
    QFont bold = m_list->font();
    bold.setBold(true);
    fileItem->setFont(0, bold);
    // The file row carries its path and run index -1, so runOfItem finds no run on it while
    // deletion still finds the path.
    fileItem->setData(0, kPathRole, path);
    fileItem->setData(0, kRunRole, -1);
    // The row is added before its runs are read, so the file name is on screen even while a long
    // file is parsed.
    m_list->addTopLevelItem(fileItem);
    // The file's name alone on its row, whole.
    fileItem->setFirstColumnSpanned(true);

    // Guards the progress callback below, which runs the event loop during the read.
    const QPointer<TReportForm> self(this);
    QList<QTreeWidgetItem *> runItems;
    // readRuns gives each run to the first callback and reports progress to the second; a false
    // return from the progress callback stops the read.
    ReportIndex::readRuns(
        path,
        [&](ReportRun &&run) {
            auto *item = new QTreeWidgetItem(
                QStringList{run.copyName, run.copied, run.errors, run.processed, run.date, run.time});
            for (int column = 1; column <= 3; ++column)
                item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
            // Each run row keeps the file path and its run's position in m_runs, read back by
            // runOfItem and selectedReportPath.
            item->setData(0, kPathRole, path);
            // m_runs.size() is taken before the append, so the stored index points at the run
            // about to be added.
            item->setData(0, kRunRole, static_cast<int>(m_runs.size()));
            m_runs.append(std::move(run));
            runItems.append(item);
        },
        [&](qint64 done, qint64 total) {
            // The bar moves inside the file: with index 1 and half of the file read, it shows 100
            // + 50 = 150.
            if (total > 0)
                m_loading->setValue(index * kStepsPerFile + static_cast<int>(done * kStepsPerFile / total));
            QCoreApplication::processEvents();
            // Returning false stops the read when the form is destroyed or the user cancels.
            return self && !m_loading->stopRequested();
        });
    // The collected rows have no parent yet, so they must be freed here when the form is gone.
    if (!self) {
        qDeleteAll(runItems);
        return;
    }
    // Added in one call after the read, so the list is not laid out again for every run.
    fileItem->addChildren(runItems);
    fileItem->setExpanded(true);
}

// Returns the run behind a list row, or null for a file row (index -1), a missing item or an index
// beyond m_runs.
const ReportRun *TReportForm::runOfItem(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    // toInt gives 0 when the role is unset, and any value outside 0..m_runs.size()-1 gives null.
    const int index = item->data(0, kRunRole).toInt();
    return index >= 0 && index < m_runs.size() ? &m_runs.at(index) : nullptr;
}

// Works for both kinds of row: a file row and a run row both carry the file path.
QString TReportForm::selectedReportPath() const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    return item ? item->data(0, kPathRole).toString() : QString();
}

// Returns the lower pane to its empty state.
void TReportForm::clearShownRun()
{
    // The timer is stopped before the reader is dropped, so no pending slice runs against a freed
    // reader.
    m_blockTimer->stop();
    m_block.reset();
    m_blockPath.clear();
    m_summary->clear();
    m_successLabel->clear();
    m_gauge->setValue(0);
    m_viewer->clearLines();
    // Clears the path and line count slots; slot 1 follows the cursor and is left to its own
    // handler.
    Q_EMIT statusText(0, QString());
    Q_EMIT statusText(2, QString());
}

// Shows the summary and success rate of the selected run, then streams its text into the viewer.
void TReportForm::showSelectedRow()
{
    // The previous run is always cleared, so selecting a file row or nothing leaves an empty pane.
    clearShownRun();
    const QTreeWidgetItem *item = m_list->currentItem();
    const ReportRun *run = runOfItem(item);
    if (!run)
        return;
    const QString path = item->data(0, kPathRole).toString();
    // The same rate fills the gauge and picks the success label.
    const int rate = ReportIndex::successRate(*run);
    m_gauge->setValue(rate);
    m_successLabel->setText(ReportIndex::successText(rate));
    m_summary->setText(ReportIndex::summaryHtml(*run));
    Q_EMIT statusText(0, platform::displayFileName(path));

    // A reader for this run's text in its file; when it fails to open, the run still shows its
    // summary with a count of 0 lines.
    m_block = std::make_unique<RunBlockReader>(path, *run);
    // When opening fails, the reader is dropped and 0 lines are reported.
    if (!m_block->open()) {
        m_block.reset();
        Q_EMIT statusText(2, QStringLiteral("%1 lignes.").arg(0));
        return;
    }
    // The path of the run being streamed, kept beside the reader and cleared by clearShownRun.
    m_blockPath = path;
    // The first slice at once (a usual run is whole in it), the rest while the window goes on.
    loadBlockSlice();
    // Appending slices moves the cursor, so it is set back to the start after the first slice.
    m_viewer->moveCursor(QTextCursor::Start);
}

// Loads up to kLinesPerSlice lines; while more remain it re-arms the zero timer, otherwise it
// closes the reader and reports the line count.
void TReportForm::loadBlockSlice()
{
    // A timeout can arrive after clearShownRun dropped the reader.
    if (!m_block)
        return;
    QStringList lines;
    // readSome fills lines and returns true while the run has more to read; the last batch may
    // come with false.
    const bool more = m_block->readSome(&lines, kLinesPerSlice);
    m_viewer->appendLines(lines);
    // The single-shot timer must be started again for each slice; it does not repeat by itself.
    if (more)
        m_blockTimer->start();
    else
        finishBlock();
}

// Dropping the reader marks the run as fully loaded; saveShownText checks that before saving.
void TReportForm::finishBlock()
{
    m_block.reset();
    Q_EMIT statusText(2, QStringLiteral("%1 lignes.").arg(m_viewer->lineCount()));
}

// --- commands ---------------------------------------------------------------------------------

void TReportForm::deleteSelectedReport()
{
    // Deletes the whole file, even when a run row is selected, since both kinds of row carry the
    // file path.
    const QString path = selectedReportPath();
    // Nothing happens when no row is selected or the path is no longer a regular file.
    if (path.isEmpty() || !ReportIndex::isRegularFile(path))
        return;
    // The confirmation is asked only when the warning setting is on; any answer but Yes cancels.
    if (shared::readSetting(shared::Setting::WarnOnDeleteReport) &&
        MessageBox::warning(
            this, QStringLiteral("Supprimer le rapport \"%1\" ?").arg(platform::displayFileName(path)),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Stops any reader on this file and clears the pane before the file is removed.
    clearShownRun();
    // Links to this report under the reports folder are removed before the report itself.
    shared::DeleteLinksTo(path, shared::GetReportsDir());
    // On failure the message shows the system error and the rows are kept.
    if (::unlink(nativeName(path).constData()) != 0) {
        MessageBox::critical(
            this, QStringLiteral("Impossible de supprimer le rapport \"%1\" : %2")
                      .arg(platform::displayFileName(path), QString::fromLocal8Bit(std::strerror(errno))));
    } else {
        // Its rows go at once; the list is read again by the next rebuild.
        for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
            // Walks backwards so that taking a row does not shift the indexes still to be visited.
            if (m_list->topLevelItem(i)->data(0, kPathRole).toString() == path)
                delete m_list->takeTopLevelItem(i);
        }
    }
    invalidateView();
}

void TReportForm::saveShownText()
{
    // A long run still coming in is completed first: what is saved is the whole run.
    if (m_block) {
        // Stops the timer so it cannot append a slice while the rest is read here.
        m_blockTimer->stop();
        QStringList lines;
        // Each batch is appended and then cleared before the next; the batch that comes with false
        // is appended after the loop.
        while (m_block->readSome(&lines, kLinesPerSlice)) {
            m_viewer->appendLines(lines);
            lines.clear();
        }
        // The final batch, possibly empty.
        m_viewer->appendLines(lines);
        finishBlock();
    }
    const QString title = QStringLiteral("Enregistrer sous...");
    QString name;
    // The override, when set, replaces the dialog; otherwise a save dialog opens in the current
    // folder with txt as default suffix.
    if (dialogs().saveFile) {
        name = dialogs().saveFile(title, kTextFilter);
    } else {
        QFileDialog dialog(this, title, m_currentFolder, kTextFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = dialog.selectedFiles().constFirst();
    }
    if (name.isEmpty())
        return;
    // A name with no suffix gets .txt: "rapport" becomes "rapport.txt", while "rapport.log" is
    // kept.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".txt");
    // Written through QSaveFile, so a failed save never leaves a half-written file over an
    // existing one.
    QSaveFile file(name);
    QString error;
    // Stops at the first step that fails; the error text is read before cancelWriting discards the
    // temporary file.
    if (!file.open(QIODevice::WriteOnly) || !m_viewer->writeLines(file) || !file.commit()) {
        error = file.errorString();
        file.cancelWriting();
        MessageBox::critical(this, QStringLiteral("Impossible d'enregistrer le fichier \"%1\" : %2")
                                       .arg(platform::displayFileName(name), error));
    }
}

// A popup at the mouse offering copy or link import.
void TReportForm::showImportMenu()
{
    QMenu menu(this);
    // findChild finds these actions by the object names given in buildWindow.
    menu.addAction(findChild<QAction *>(QStringLiteral("acImportCopy")));
    menu.addAction(findChild<QAction *>(QStringLiteral("acImportLink")));
    menu.exec(QCursor::pos());
}

// Copies each chosen report into the current folder, then rebuilds the list if at least one copy
// succeeded.
void TReportForm::importCopies()
{
    const QString title = QStringLiteral("Importer des rapports");
    const QStringList files = dialogs().openFiles
                                  ? dialogs().openFiles(title, kReportFilter)
                                  : QFileDialog::getOpenFileNames(this, title, QString(), kReportFilter);
    QStringList imported;
    for (const QString &file : files) {
        const QString name = fileNameOf(file);
        const QString target = joinPath(m_currentFolder, name);
        // A file that already is the target, by device and inode, is not copied onto itself.
        if (sameFile(file, target))
            continue; // already here
        // An existing target is replaced only after a Yes.
        if (ReportIndex::isRegularFile(target) &&
            MessageBox::warning(this,
                                QStringLiteral("Un fichier du nom de \"%1\" existe déjà dans le répertoire "
                                               "courant.\r\nEcraser ?")
                                    .arg(platform::displayFileName(name)),
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            continue;
        QString error;
        // Only copies that succeed are listed; a failed copy leaves the target untouched and is
        // left out of the message.
        if (copyFileAtomically(file, target, &error))
            imported.append(platform::displayFileName(name));
    }
    // With nothing imported, no message is shown and no rebuild takes place.
    if (imported.isEmpty())
        return;
    MessageBox::information(this, QStringLiteral("Les rapports importés avec succès sont :\r\n\r\n%1")
                                      .arg(imported.join(QStringLiteral("\r\n"))));
    // The list is rebuilt at once so the imported reports appear.
    rebuildTree(m_currentFolder);
}

// Creates a link in the current folder to one chosen report; the list is only marked stale.
void TReportForm::importLink()
{
    const QString title = QStringLiteral("Créer un lien vers un rapport");
    const QString file = dialogs().openFile
                             ? dialogs().openFile(title, kReportFilter)
                             : QFileDialog::getOpenFileName(this, title, QString(), kReportFilter);
    if (file.isEmpty())
        return;
    QString error;
    // An empty result from CreateLink is treated as failure, and its error text is shown.
    if (shared::CreateLink(file, m_currentFolder, &error).isEmpty()) {
        MessageBox::critical(this, error);
        return;
    }
    // The link shows up at the next rebuild.
    invalidateView();
}

void TReportForm::showFiles()
{
    platform::openWithDesktop(m_currentFolder);
}

// Asks for a name and creates that folder inside the current folder.
void TReportForm::newFolder()
{
    QString name;
    bool ok = false;
    if (dialogs().inputText) {
        ok = dialogs().inputText(QStringLiteral("Sarvio"), QStringLiteral("Nom du dossier"), &name);
    } else {
        name = QInputDialog::getText(this, QStringLiteral("Sarvio"), QStringLiteral("Nom du dossier"),
                                     QLineEdit::Normal, QString(), &ok);
    }
    // A cancelled dialog or an empty name does nothing and shows no message.
    if (!ok || name.isEmpty())
        return;
    const QString path = joinPath(m_currentFolder, name);
    // The name is checked before mkdir, so "a/b" or ".." is refused; mkdir's mode is reduced by
    // the process umask.
    if (!isValidFolderName(name) || ::mkdir(nativeName(path).constData(), 0777) != 0) {
        MessageBox::critical(this, QStringLiteral("Impossible de créer le dossier \"%1\".").arg(name));
        return;
    }
    // The new folder appears after the folder tree is built again; the list is not affected.
    refreshFolderTree();
}

// Changes the viewer's point size by delta and keeps it as the height saved for the session.
void TReportForm::changeFontSize(int delta)
{
    const int size = m_viewer->pointSize();
    // Stays within 3..50: at 4, a press on smaller gives 3, and the next press beeps because 3 is
    // below 4.
    if ((delta > 0 && size >= kLargestFont) || (delta < 0 && size < 4)) {
        QApplication::beep();
        return;
    }
    // m_fontHeight is what reportFontHeight hands back to be saved.
    m_fontHeight = size + delta;
    m_viewer->setPointSize(m_fontHeight);
}

// --- the folder tree --------------------------------------------------------------------------

QTreeWidgetItem *TReportForm::addFolderItem(QTreeWidgetItem *parent, const QString &path, const QString &name)
{
    // Folder items use the same path role as list rows; only items below the root get the editable
    // flag.
    auto *item = new QTreeWidgetItem;
    const QString shown = platform::displayFileName(name);
    item->setText(0, shown);
    item->setIcon(0, QIcon::fromTheme(QStringLiteral("folder")));
    item->setData(0, kPathRole, path);
    // The shown name is kept apart from the text, so a rename can compare the edited text with it
    // and restore it when refused.
    item->setData(0, kShownNameRole, shown);
    // The root item has no parent, so it cannot be renamed; handleFolderRenamed ignores it as
    // well.
    if (parent) {
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        parent->addChild(item);
    } else {
        m_folders->addTopLevelItem(item);
    }
    // Subfolders are read when the folder is opened; a mark shows that there are some.
    if (!subfolderNames(path, true).isEmpty())
        item->addChild(new QTreeWidgetItem);
    // The placeholder child has no path, which is how fillFolderItem tells it from a real
    // subfolder.
    return item;
}

// Replaces the placeholder with the real subfolders; called on expansion and when walking down the
// tree.
void TReportForm::fillFolderItem(QTreeWidgetItem *item)
{
    // Acts only on exactly one child without a path; a folder already filled, or one with no
    // subfolders, is left alone.
    if (item->childCount() != 1 || !item->child(0)->data(0, kPathRole).toString().isEmpty())
        return;
    // The previous flag value is restored rather than cleared, since refreshFolderTree calls this
    // while already holding the flag.
    const bool wasUpdating = m_updatingFolders;
    m_updatingFolders = true;
    // Adding and removing items raises itemChanged; the flag keeps handleFolderRenamed from taking
    // them for renames.
    delete item->takeChild(0);
    const QString path = item->data(0, kPathRole).toString();
    for (const QString &name : subfolderNames(path))
        addFolderItem(item, joinPath(path, name), name);
    m_updatingFolders = wasUpdating;
}

// Builds the tree again from the reports folder and opens it down to the current folder.
void TReportForm::refreshFolderTree()
{
    // The flag keeps itemChanged from reaching handleFolderRenamed while items are created.
    const bool wasUpdating = m_updatingFolders;
    m_updatingFolders = true;
    m_folders->clear();
    const QString root = shared::GetReportsDir();
    // The root is named after the last part of the reports folder path.
    QTreeWidgetItem *item = addFolderItem(nullptr, root, fileNameOf(root));
    // The root's subfolders are always loaded.
    fillFolderItem(item);
    item->setExpanded(true);
    // Open the tree down to the current folder.
    if (isInside(m_currentFolder, root) && m_currentFolder != root) {
        // For root "/r" and current "/r/a/b", the parts are "a" and "b", each matched against the
        // children's paths in turn.
        const QStringList parts =
            m_currentFolder.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            fillFolderItem(item);
            QTreeWidgetItem *next = nullptr;
            // The match is on the full path built from the parent's path, not on the shown text.
            for (int i = 0; i < item->childCount() && !next; ++i) {
                if (item->child(i)->data(0, kPathRole).toString() ==
                    joinPath(item->data(0, kPathRole).toString(), part))
                    next = item->child(i);
            }
            // A part that no longer exists on disk stops the walk; the deepest folder found
            // becomes current.
            if (!next)
                break;
            item->setExpanded(true);
            item = next;
        }
    }
    // Selects the current folder, or the deepest existing folder above it.
    m_folders->setCurrentItem(item);
    m_updatingFolders = wasUpdating;
}

// Switches the list to the clicked folder; a placeholder item has no path and is ignored.
void TReportForm::handleFolderClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString path = item->data(0, kPathRole).toString();
    // rebuildTree itself defers the call when a listing is already running.
    if (!path.isEmpty())
        rebuildTree(path);
}

// Renames the folder on disk after the user edits an item's text, and puts the old text back when
// the rename is refused.
void TReportForm::handleFolderRenamed(QTreeWidgetItem *item)
{
    // itemChanged also fires for the program's own changes, so those, and the root, are ignored.
    if (m_updatingFolders || !item || !item->parent())
        return;
    const QString oldPath = item->data(0, kPathRole).toString();
    const QString shown = item->data(0, kShownNameRole).toString();
    const QString name = item->text(0);
    // Text equal to the shown name means no edit took place.
    if (oldPath.isEmpty() || name == shown)
        return;
    // The flag stays set while this handler changes the item itself, so those changes do not come
    // back here.
    m_updatingFolders = true;
    // The new path is built from the parent's stored path and the name exactly as typed.
    const QString newPath = joinPath(item->parent()->data(0, kPathRole).toString(), name);
    QString error;
    // A refused rename leaves the folder as it was; error is empty when the name itself was
    // invalid, and then only the names appear in the message.
    if (!isValidFolderName(name) || !renameNoReplace(oldPath, newPath, &error)) {
        // Putting the old text back raises itemChanged, which the flag still set here blocks.
        item->setText(0, shown);
        m_updatingFolders = false;
        MessageBox::critical(
            this, QStringLiteral("Impossible de renommer le dossier \"%1\" en \"%2\".%3")
                      .arg(shown, name, error.isEmpty() ? QString() : QStringLiteral("\r\n") + error));
        return;
    }
    // The stored path and shown name now follow the new name.
    item->setData(0, kPathRole, newPath);
    item->setData(0, kShownNameRole, platform::displayFileName(name));
    // The subfolders' paths changed with it: they are read again when opened.
    const bool expanded = item->isExpanded();
    // Every child item holds a path under the old name, so all are dropped and a placeholder is
    // added if subfolders exist.
    qDeleteAll(item->takeChildren());
    if (!subfolderNames(newPath, true).isEmpty())
        item->addChild(new QTreeWidgetItem);
    // An open folder is filled again at once so it stays open.
    if (expanded) {
        fillFolderItem(item);
        item->setExpanded(true);
    }
    m_updatingFolders = false;
    // When the current folder was the renamed one or lies below it, its path moves with it: with
    // old "/r/a", current "/r/a/b" and new "/r/c", it becomes "/r/c/b".
    if (isInside(m_currentFolder, oldPath)) {
        // The list is only marked stale; its rows keep the old paths until the next rebuild.
        m_currentFolder = newPath + m_currentFolder.mid(oldPath.size());
        invalidateView();
    }
}

} // namespace sv::console::forms
