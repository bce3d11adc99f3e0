/*
 * Edits a group file as a list of job files: the constructor builds the list, the buttons and the
 * option boxes, and loads the call's file when the call is an edit. Each list row keeps its job's
 * path in a data role of the name column, and entries() reads the rows back in order from that
 * role and the check of the order column. Adding, removing and moving rows renumber the order
 * column, except the Delete key. save() picks the file, writes entries() and the options through
 * WriteGroupFile, and closes the dialog only when the write succeeded.
 */
#include "editor/forms/GroupCreatorForm.h"

#include "shared/SharedProcs.h"
#include "shared/TranslatableStrings.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace sv::editor::forms {

using shared::MessageBox;

namespace {

// Data role of the name column that holds the job's path as it was added; entries() and the
// duplicate test read this role, never the shown text.
constexpr int kPathRole = Qt::UserRole + 1;

// Function-local statics, one per hook and shared by every form; an empty hook means the real file
// dialog is shown.
TGroupCreatorForm::OpenFilesHook &openFilesHook()
{
    static TGroupCreatorForm::OpenFilesHook hook;
    return hook;
}

TGroupCreatorForm::SaveFileHook &saveFileHook()
{
    static TGroupCreatorForm::SaveFileHook hook;
    return hook;
}

// Key for the duplicate test: outer blanks dropped and case folded, so "Copie.sv4" and "
// copie.SV4" count as the same file.
QString sameFileKey(const QString &path)
{
    return path.trimmed().toCaseFolded();
}

// A group names its jobs as the keys of an INI section: a key ends at the first "=", loses its
// outer blanks, cannot hold a line break or open with ";" or "[", and is written as UTF-8, which
// a name holding bytes that are not UTF-8 cannot survive. Such a name would come back as another
// file, or as nothing.
bool storableAsKey(const QString &path)
{
    // An empty name, or one with blanks at either end, would not come back the same once written
    // as a key.
    if (path.isEmpty() || path != path.trimmed())
        return false;
    if (path.startsWith(QLatin1Char(';')) || path.startsWith(QLatin1Char('[')))
        return false;
    // Checked character by character; any one refused character refuses the whole name.
    for (const QChar c : path) {
        if (c == QLatin1Char('=') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isSurrogate() ||
            c == QChar::ReplacementCharacter)
            return false;
    }
    return true;
}

} // namespace

// The job list: check boxes, several entries selected at once, reordered by dragging an entry
// before another one (or past the last one, to the end).
class GroupListWidget final : public QTreeWidget
{
public:
    std::function<void(const QPoint &viewportPos)> onDrop;
    std::function<void()> onDeleteKey;

    using QTreeWidget::QTreeWidget;

    // Row a drop lands before: the row under the point, or the row count (the end) when the point
    // is below the last row.
    int dropRowAt(const QPoint &viewportPos) const
    {
        const QModelIndex index = indexAt(viewportPos);
        return index.isValid() ? index.row() : topLevelItemCount();
    }

    // Rows of the selected items, ascending; moveRows and removeSelected rely on this order.
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (QTreeWidgetItem *item : selectedItems())
            rows << indexOfTopLevelItem(item);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

protected:
    void dropEvent(QDropEvent *event) override
    {
        // Only drags started in this list are taken; files dragged in from elsewhere are refused.
        if (event->source() != this) {
            event->ignore();
            return;
        }
        // The move itself is done by the form through onDrop, on the selected rows.
        if (onDrop)
            onDrop(event->position().toPoint());
        // The entries were moved here; a move answer would make the view delete the dragged rows.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Delete goes to the form's handler and goes no further; every other key keeps the list's
        // own handling.
        if (event->key() == Qt::Key_Delete && onDeleteKey) {
            onDeleteKey();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }
};

// Both setters replace the shared static hook; passing an empty function brings the real dialog
// back.
void TGroupCreatorForm::setOpenFilesHook(OpenFilesHook hook)
{
    openFilesHook() = std::move(hook);
}

void TGroupCreatorForm::setSaveFileHook(SaveFileHook hook)
{
    saveFileHook() = std::move(hook);
}

QString TGroupCreatorForm::alreadyInGroupText()
{
    // The %1 of these texts is filled with the file's path (or its file name for the overwrite
    // question) by the caller.
    return QStringLiteral("La copie \"%1\" est déjà dans le groupe de copie. Elle ne sera pas ré-ajoutée.");
}

QString TGroupCreatorForm::unstorableNameText()
{
    return QStringLiteral(
        "Le nom de la copie \"%1\" ne peut pas être enregistré dans un groupe de copie. Elle "
        "ne sera pas ajoutée.");
}

QString TGroupCreatorForm::overwriteText()
{
    return QStringLiteral("Le fichier \"%1\" existe déjà.\r\nVoulez-vous le remplacer ?");
}

TGroupCreatorForm::TGroupCreatorForm(const TGroupMakerCall &call, QWidget *parent)
    : QDialog(parent), m_call(call)
{
    // The object names given here and below let the widgets be found by name.
    setObjectName(QStringLiteral("TGroupCreatorForm"));
    setWindowTitle(QStringLiteral("Sarvio - Créateur de groupes"));
    setSizeGripEnabled(true);
    resize(820, 560);

    auto *layout = new QVBoxLayout(this);

    auto *band = new QWidget;
    band->setObjectName(QStringLiteral("headerBand"));
    band->setAutoFillBackground(true);
    band->setBackgroundRole(QPalette::Base);
    auto *bandLayout = new QVBoxLayout(band);
    auto *title = new QLabel(QStringLiteral("<b>Créateur de groupes</b>"));
    auto *subtitle =
        new QLabel(QStringLiteral("Cet assistant permet de regroupper vos copies en fichiers .sg4"));
    subtitle->setIndent(12);
    bandLayout->addWidget(title);
    bandLayout->addWidget(subtitle);
    layout->addWidget(band);

    auto *listLabel = new QLabel(QStringLiteral("Liste des fichiers du groupe :"));
    layout->addWidget(listLabel);
    m_list = new GroupListWidget;
    m_list->setObjectName(QStringLiteral("groupList"));
    m_list->setColumnCount(6);
    m_list->setHeaderLabels({QStringLiteral("Ordre :"), QStringLiteral("Nom"), QStringLiteral("Source"),
                             QStringLiteral("Destination"), QStringLiteral("Propriétaire"),
                             QStringLiteral("Description")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Drag and drop within the list; dropEvent turns the drop into a call to dropSelectedAt.
    m_list->setDragDropMode(QAbstractItemView::DragDrop);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->setDropIndicatorShown(true);
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->setColumnWidth(OrderColumn, 80);
    m_list->setColumnWidth(NameColumn, 240);
    m_list->setColumnWidth(SourceColumn, 140);
    m_list->setColumnWidth(DestinationColumn, 140);
    m_list->setColumnWidth(OwnerColumn, 100);
    // The list widget calls back into the form; the form owns the order and the numbering.
    m_list->onDrop = [this](const QPoint &pos) { dropSelectedAt(pos); };
    m_list->onDeleteKey = [this] { removeSelected(); };
    listLabel->setBuddy(m_list);

    auto *listRow = new QHBoxLayout;
    listRow->addWidget(m_list, 1);
    auto *listButtons = new QVBoxLayout;
    m_add = new QPushButton(QStringLiteral("Ajouter"));
    m_add->setObjectName(QStringLiteral("addButton"));
    m_remove = new QPushButton(QStringLiteral("Supprimer"));
    m_remove->setObjectName(QStringLiteral("removeButton"));
    listButtons->addWidget(m_add);
    listButtons->addWidget(m_remove);
    listButtons->addStretch();
    listRow->addLayout(listButtons);
    layout->addLayout(listRow, 1);

    auto *options = new QHBoxLayout;
    auto *modeBox = new QGroupBox(shared::Txt::LaunchModeCaption);
    modeBox->setObjectName(QStringLiteral("launchModeBox"));
    auto *modeLayout = new QVBoxLayout(modeBox);
    m_withoutMessage = new QRadioButton(shared::Txt::LaunchWithoutMessage);
    m_withoutMessage->setObjectName(QStringLiteral("withoutMessageRadio"));
    m_withWindow = new QRadioButton(shared::Txt::LaunchWithWindow);
    m_withWindow->setObjectName(QStringLiteral("withWindowRadio"));
    modeLayout->addWidget(m_withoutMessage);
    modeLayout->addWidget(m_withWindow);
    options->addWidget(modeBox);

    auto *afterBox = new QGroupBox;
    auto *afterLayout = new QVBoxLayout(afterBox);
    auto *afterLabel = new QLabel(QStringLiteral("Après avoir exécuté le groupe :"));
    m_actionAfter = new QComboBox;
    m_actionAfter->setObjectName(QStringLiteral("actionAfterCombo"));
    m_actionAfter->addItems(shared::Txt::endActionNames());
    afterLabel->setBuddy(m_actionAfter);
    m_onLaunch = new QCheckBox(shared::Txt::GroupOnLaunch);
    m_onLaunch->setObjectName(QStringLiteral("onLaunchCheck"));
    m_onClose = new QCheckBox(shared::Txt::GroupOnClose);
    m_onClose->setObjectName(QStringLiteral("onCloseCheck"));
    afterLayout->addWidget(afterLabel);
    afterLayout->addWidget(m_actionAfter);
    afterLayout->addWidget(m_onLaunch);
    afterLayout->addWidget(m_onClose);
    options->addWidget(afterBox);
    layout->addLayout(options);

    auto *buttons = new QHBoxLayout;
    m_help = new QPushButton(QStringLiteral("Aide"));
    m_help->setObjectName(QStringLiteral("helpButton"));
    m_save = new QPushButton(QStringLiteral("Enregistrer"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    m_close = new QPushButton(QStringLiteral("Fermer"));
    m_close->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(m_help);
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &TGroupCreatorForm::addClicked);
    connect(m_remove, &QPushButton::clicked, this, &TGroupCreatorForm::removeCurrent);
    connect(m_save, &QPushButton::clicked, this, [this] { (void)save(); });
    connect(m_close, &QPushButton::clicked, this, &TGroupCreatorForm::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { shared::ShowHelp(this); });

    setTabOrder(m_list, m_add);
    setTabOrder(m_add, m_remove);
    setTabOrder(m_remove, m_withoutMessage);
    setTabOrder(m_withoutMessage, m_withWindow);
    setTabOrder(m_withWindow, m_actionAfter);
    setTabOrder(m_actionAfter, m_onLaunch);
    setTabOrder(m_onLaunch, m_onClose);
    setTabOrder(m_onClose, m_save);
    setTabOrder(m_save, m_close);
    setTabOrder(m_close, m_help);

    // Defaults for a new group; load() below replaces them for an edited one.
    m_withoutMessage->setChecked(true);
    m_actionAfter->setCurrentIndex(shared::GroupNothing);
    // An edited group is written back into m_call.file, so it becomes the saved file at once.
    if (m_call.edit) {
        m_file = m_call.file;
        load(m_call.file);
    }
}

TGroupCreatorForm::~TGroupCreatorForm() = default;

QTreeWidget *TGroupCreatorForm::list() const
{
    return m_list;
}

void TGroupCreatorForm::load(const QString &file)
{
    // A file that fails to load gives whatever the group object holds after the attempt; no
    // message is shown here.
    shared::GroupFile group(shared::Defaults::Editor);
    (void)group.load(file, shared::Defaults::Editor);
    for (const shared::GroupEntry &e : std::as_const(group.entries))
        appendEntry(e.path, e.selected);
    renumber();
    (group.ShowWin ? m_withWindow : m_withoutMessage)->setChecked(true);
    // An action index outside the combo's items falls back to the first item.
    m_actionAfter->setCurrentIndex(
        group.ActionAfter >= 0 && group.ActionAfter < m_actionAfter->count() ? group.ActionAfter : 0);
    m_onLaunch->setChecked(group.OnLaunch);
    m_onClose->setChecked(group.OnClose);
    // The first row is made current so that "Supprimer" has a target straight away.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

void TGroupCreatorForm::appendEntry(const QString &path, bool checked)
{
    auto *item = new QTreeWidgetItem;
    // No drop flag on the rows: a drop on a row is handled by the list as a whole, never as a
    // child row.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsDragEnabled);
    item->setCheckState(OrderColumn, checked ? Qt::Checked : Qt::Unchecked);
    item->setData(NameColumn, kPathRole, path);
    item->setText(NameColumn, path);
    item->setToolTip(NameColumn, path);
    // Source, destination, owner and description are read from the job file once, when the row is
    // made; they are not refreshed later.
    const shared::JobSummary summary = shared::ReadJobSummary(path);
    item->setText(SourceColumn, summary.source);
    item->setText(DestinationColumn, summary.destination);
    item->setText(OwnerColumn, summary.owner);
    item->setText(DescriptionColumn, summary.description);
    m_list->addTopLevelItem(item);
}

void TGroupCreatorForm::renumber()
{
    // Order texts count from one: the first row reads "n° 1".
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setText(OrderColumn, QStringLiteral("n° %1").arg(i + 1));
}

QList<shared::GroupEntry> TGroupCreatorForm::entries() const
{
    QList<shared::GroupEntry> result;
    result.reserve(m_list->topLevelItemCount());
    // Saved order is the rows' order at this moment, whatever the order texts read.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        result.append(shared::GroupEntry{item->data(NameColumn, kPathRole).toString(),
                                         item->checkState(OrderColumn) == Qt::Checked});
    }
    return result;
}

int TGroupCreatorForm::addFiles(const QStringList &files)
{
    // Keys of the rows already present, so both rows already in the list and a file repeated
    // within `files` are caught.
    QSet<QString> present;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        present.insert(sameFileKey(m_list->topLevelItem(i)->data(NameColumn, kPathRole).toString()));
    int added = 0;
    for (const QString &file : files) {
        // Example: with "a.sv4" listed, adding ["b.sv4", "A.sv4", "c.sv4"] adds "b.sv4", refuses
        // "A.sv4" with a message and never looks at "c.sv4"; the result is 1.
        if (present.contains(sameFileKey(file))) {
            MessageBox::critical(this, alreadyInGroupText().arg(file));
            break;
        }
        if (!storableAsKey(file)) {
            MessageBox::critical(this, unstorableNameText().arg(file));
            break;
        }
        appendEntry(file, true);
        // The new key joins the set so the same file later in the same call is refused.
        present.insert(sameFileKey(file));
        ++added;
    }
    // Renumbered even when nothing was added.
    renumber();
    return added;
}

void TGroupCreatorForm::addClicked()
{
    // The first "Ajouter" opens in the copies folder; later ones open where the last chosen files
    // were.
    if (m_addFolder.isEmpty())
        m_addFolder = shared::GetCopiesDir();
    QStringList files;
    if (openFilesHook()) {
        files = openFilesHook()(m_addFolder);
    } else {
        QFileDialog dialog(this, QString(), m_addFolder,
                           shared::Txt::toDialogFilter(shared::Txt::JobFileFilter));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() == QDialog::Accepted)
            files = dialog.selectedFiles();
    }
    // Cancelled or empty answer: the folder remembered stays as it was.
    if (files.isEmpty())
        return;
    m_addFolder = QFileInfo(files.constFirst()).absolutePath();
    addFiles(files);
}

void TGroupCreatorForm::removeCurrent()
{
    QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    // The row is taken before deletion so the row above can be found afterwards.
    const int row = m_list->indexOfTopLevelItem(item);
    delete m_list->takeTopLevelItem(row);
    renumber();
    if (m_list->topLevelItemCount() > 0) {
        // Row minus one, kept at zero: removing row 0 makes the new row 0 current; removing row 3
        // makes row 2 current.
        QTreeWidgetItem *above = m_list->topLevelItem(std::max(0, row - 1));
        m_list->setCurrentItem(above);
    }
    m_list->setFocus();
}

void TGroupCreatorForm::removeSelected()
{
    const QList<int> rows = m_list->selectedRows();
    // Taken from the highest row down, so the rows still to go keep their indexes.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        delete m_list->takeTopLevelItem(*it);
}

void TGroupCreatorForm::moveRows(const QList<int> &rows, int before)
{
    // The rows are sorted, deduplicated and limited to existing rows before anything moves.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const int count = m_list->topLevelItemCount();
    sorted.removeIf([count](int r) { return r < 0 || r >= count; });
    if (sorted.isEmpty())
        return;
    // Dropped on one of the dragged entries: they go to the end, as past the last entry.
    if (before < 0 || before >= count || sorted.contains(before))
        before = count;
    // The anchor is kept as an item, not a row number, because taking the moved rows shifts the
    // row numbers in front of it.
    QTreeWidgetItem *anchor = before < count ? m_list->topLevelItem(before) : nullptr;
    QList<QTreeWidgetItem *> moved;
    // Taken from the highest row down and prepended, so `moved` keeps the rows' first order.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
        moved.prepend(m_list->takeTopLevelItem(*it));
    // Example: five rows, rows {1, 3} dropped before row 2: rows 3 then 1 are taken, the anchor
    // (old row 2) is now at 1, and the result is 0, 1, 3, 2, 4.
    int at = anchor ? m_list->indexOfTopLevelItem(anchor) : m_list->topLevelItemCount();
    m_list->insertTopLevelItems(at, moved);
    m_list->clearSelection();
    for (QTreeWidgetItem *item : std::as_const(moved))
        item->setSelected(true);
    // NoUpdate makes the first moved row current without replacing the selection set just above.
    m_list->setCurrentItem(moved.constFirst(), 0, QItemSelectionModel::NoUpdate);
    renumber();
}

void TGroupCreatorForm::dropSelectedAt(const QPoint &viewportPos)
{
    moveRows(m_list->selectedRows(), m_list->dropRowAt(viewportPos));
}

QString TGroupCreatorForm::askSaveFile()
{
    // An empty call folder falls back to the copies folder.
    const QString folder = m_call.folder.isEmpty() ? shared::GetCopiesDir() : m_call.folder;
    QString file;
    if (saveFileHook()) {
        file = saveFileHook()(folder);
    } else {
        QFileDialog dialog(this, QString(), folder,
                           shared::Txt::toDialogFilter(shared::Txt::GroupFileFilter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("sg4"));
        // The question below is the suite's own box, the same whichever dialog chose the name.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
    }
    if (file.isEmpty())
        return QString();
    // A name typed without suffix gets ".sg4", also when the hook chose it.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".sg4");
    // Overwrite question with No as the default; any answer but Yes cancels the save.
    if (QFileInfo::exists(file) &&
        MessageBox::warning(this, overwriteText().arg(QFileInfo(file).fileName()),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return QString();
    return file;
}

bool TGroupCreatorForm::save()
{
    // An edited group is written back without asking for a name or an overwrite.
    const QString file = m_call.edit ? m_call.file : askSaveFile();
    if (file.isEmpty())
        return false;
    QString error;
    // On failure the message is the writer's error text and the dialog stays open with its list
    // unchanged.
    if (!shared::WriteGroupFile(file, entries(), m_withWindow->isChecked(), m_onLaunch->isChecked(),
                                m_onClose->isChecked(), m_actionAfter->currentIndex(), &error)) {
        MessageBox::critical(this, error);
        return false;
    }
    // The console is told only after the file is written, then the dialog closes as accepted.
    m_file = file;
    notifyConsoleOfSave();
    accept();
    return true;
}

} // namespace sv::editor::forms
