/*
 * The planner window: a combo box of the Scheduler's schedules, the folders and files under the
 * copies folder, the copies attached to the chosen schedule, and a second tab with the scheduler's
 * launch log. Tool bar commands create, edit and delete schedules through EditTriggerForm, and
 * each change to the attached list is written back at once through saveCopies. Construction only
 * builds the controls; loadAll fills them. Scheduler signals keep the log tab and the combo box in
 * step, and the event filter reloads names on focus and handles the Delete key.
 */
#include "PlannerForm.h"

#include "EditTriggerForm.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "tray/schedule/Scheduler.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace sv::tray::forms {

namespace {

// A copies folder is a few levels deep; a deeper tree is a loop of mounts or a hostile folder.
constexpr int kMaxDepth = 32;
// Pixel width of the date and time columns of the log tab; the message column takes what is left.
constexpr int kDateColumnWidth = 150;

// One hook for the whole process, made on first use; while it is set, runEditor calls it in place
// of exec.
PlannerForm::EditorHook &editorHook()
{
    static PlannerForm::EditorHook hook;
    return hook;
}

// Every button of the window built here has the same fixed width of 40 pixels.
QPushButton *smallButton(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setFixedWidth(40);
    return button;
}

} // namespace

// Replaces the shared hook; an empty hook makes runEditor fall back to exec.
void PlannerForm::setEditorHook(EditorHook hook)
{
    editorHook() = std::move(hook);
}

PlannerForm::PlannerForm(Scheduler &scheduler, QWidget *parent) : QDialog(parent), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("PlannerForm"));
    setWindowTitle(QStringLiteral("Planificateur"));

    auto *toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Builds a tool bar action with a standard style icon, gives it an object name and connects it
    // to a member slot that takes no arguments.
    auto addCommand = [this, toolBar](const QString &caption, const QString &name,
                                      QStyle::StandardPixmap icon, void (PlannerForm::*slot)()) {
        QAction *action = toolBar->addAction(style()->standardIcon(icon), caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    addCommand(QStringLiteral("Nouvelle planification"), QStringLiteral("acNewPlan"),
               QStyle::SP_FileDialogNewFolder, &PlannerForm::newPlan);
    addCommand(QStringLiteral("Modifier planification"), QStringLiteral("acModifyThisPlan"),
               QStyle::SP_FileDialogDetailedView, &PlannerForm::modifyThisPlan);
    addCommand(QStringLiteral("Supprimer planification"), QStringLiteral("acDeleteThisPlan"),
               QStyle::SP_TrashIcon, &PlannerForm::deleteThisPlan);
    toolBar->addSeparator();
    addCommand(QStringLiteral("Rafraîchir"), QStringLiteral("acRefresh"), QStyle::SP_BrowserReload,
               &PlannerForm::refresh);
    addCommand(QStringLiteral("Effacer messages"), QStringLiteral("acDeleteMessages"),
               QStyle::SP_DialogResetButton, &PlannerForm::deleteMessages);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));

    // --- "Planifications"
    auto *plans = new QWidget(m_tabs);
    m_planList = new QComboBox(plans);
    m_planList->setObjectName(QStringLiteral("cmbPlanifs"));
    m_planList->setMinimumWidth(260);
    // Watched so that gaining focus reloads the schedule names (see eventFilter).
    m_planList->installEventFilter(this);
    // activated comes only from a user choice, not from setCurrentIndex, so the code's own
    // selections reload the attached copies themselves.
    connect(m_planList, &QComboBox::activated, this, [this] {
        m_list->clear();
        loadCopies();
    });

    m_leftPanel = new QWidget(plans);
    m_tree = new QTreeWidget(m_leftPanel);
    m_tree->setObjectName(QStringLiteral("tvCopies"));
    m_tree->setHeaderHidden(true);
    auto *leftLayout = new QVBoxLayout(m_leftPanel);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("Copies disponibles :"), m_leftPanel));
    leftLayout->addWidget(m_tree);

    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    auto *add = smallButton(QStringLiteral(">"), QStringLiteral("btnAdd"), plans);
    auto *addAllButton = smallButton(QStringLiteral(">>"), QStringLiteral("btnAddAll"), plans);
    auto *remove = smallButton(QStringLiteral("<"), QStringLiteral("btnRemove"), plans);
    auto *removeAllButton = smallButton(QStringLiteral("<<"), QStringLiteral("btnRemoveAll"), plans);
    for (QPushButton *button : {add, addAllButton, remove, removeAllButton})
        middle->addWidget(button);
    middle->addStretch(1);
    connect(add, &QPushButton::clicked, this, &PlannerForm::addSelected);
    connect(addAllButton, &QPushButton::clicked, this, &PlannerForm::addAll);
    connect(remove, &QPushButton::clicked, this, &PlannerForm::removeSelected);
    connect(removeAllButton, &QPushButton::clicked, this, &PlannerForm::removeAll);

    m_rightPanel = new QWidget(plans);
    m_list = new QListWidget(m_rightPanel);
    m_list->setObjectName(QStringLiteral("lbCopies"));
    // Several entries may be selected, which removeSelected, moveUp and moveDown all act on.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->installEventFilter(this);
    auto *up = smallButton(QStringLiteral("^"), QStringLiteral("btnUp"), m_rightPanel);
    auto *down = smallButton(QStringLiteral("v"), QStringLiteral("btnDown"), m_rightPanel);
    connect(up, &QPushButton::clicked, this, &PlannerForm::moveUp);
    connect(down, &QPushButton::clicked, this, &PlannerForm::moveDown);
    auto *order = new QVBoxLayout;
    order->addStretch(1);
    order->addWidget(up);
    order->addWidget(down);
    order->addStretch(1);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(m_list, 1);
    listRow->addLayout(order);
    auto *rightLayout = new QVBoxLayout(m_rightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("Copies choisies :"), m_rightPanel));
    rightLayout->addLayout(listRow);

    auto *lists = new QHBoxLayout;
    lists->addWidget(m_leftPanel);
    lists->addLayout(middle);
    lists->addWidget(m_rightPanel);
    lists->addStretch(1);
    auto *planRow = new QHBoxLayout;
    planRow->addWidget(new QLabel(QStringLiteral("Planifications disponibles :"), plans));
    planRow->addWidget(m_planList);
    planRow->addStretch(1);
    auto *plansLayout = new QVBoxLayout(plans);
    plansLayout->addLayout(planRow);
    plansLayout->addLayout(lists, 1);
    m_tabs->addTab(plans, QStringLiteral("Planifications"));

    // --- "Messages"
    m_messages = new QTreeWidget(m_tabs);
    m_messages->setObjectName(QStringLiteral("lvMessages"));
    m_messages->setRootIsDecorated(false);
    m_messages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_messages->setHeaderLabels(
        {QStringLiteral("Date :"), QStringLiteral("Heure :"), QStringLiteral("Copie(s) lancée(s) :")});
    m_messages->installEventFilter(this);
    m_tabs->addTab(m_messages, QStringLiteral("Messages"));

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(toolBar);
    layout->addWidget(m_tabs);
    // Every command of the tool bar stays in sight, none folded behind its overflow arrow.
    const QMargins margins = layout->contentsMargins();
    setMinimumWidth(toolBar->sizeHint().width() + margins.left() + margins.right());
    // At least 760 pixels wide, wider if the tool bar needs it.
    resize(std::max(minimumWidth(), 760), 480);

    // The scheduler passes the index of each log row it adds.
    connect(&m_scheduler, &Scheduler::messageAdded, this, &PlannerForm::appendMessage);
    // The combo is refilled from the scheduler's names, so the scheduler's index of the shown name
    // serves as the combo index; a name that is gone gives a negative index, which clears the
    // selection and the attached list.
    connect(&m_scheduler, &Scheduler::scheduleRemoved, this, [this] {
        const QString shown = m_planList->currentText();
        loadPlanifs();
        const int index = getCopyByName(shown);
        m_planList->setCurrentIndex(index);
        if (index < 0)
            m_list->clear();
    });
    // Sets the panel and column widths from the sizes the widgets have before the first show.
    layoutColumns();
}

// Order matters: the tree, then the names, then the first schedule with its copies, then the log.
void PlannerForm::loadAll()
{
    fillCopiesTree();
    loadPlanifs();
    if (m_planList->count() > 0)
        selectPlan(0);
    fillMessages();
}

void PlannerForm::loadPlanifs()
{
    // Keeps the combo's signals quiet while it is emptied and refilled.
    const QSignalBlocker block(m_planList);
    m_planList->clear();
    m_planList->addItems(m_scheduler.names());
}

void PlannerForm::selectPlan(int index)
{
    m_planList->setCurrentIndex(index);
    m_list->clear();
    loadCopies();
}

// Appends without clearing, so every caller empties m_list first; with no schedule shown nothing
// is added.
void PlannerForm::loadCopies()
{
    const QString name = m_planList->currentText();
    if (!name.isEmpty())
        m_list->addItems(m_scheduler.attachedCopies(name));
}

// The entries in list order, which is the order they are stored in.
QStringList PlannerForm::attachedList() const
{
    QStringList entries;
    for (int i = 0; i < m_list->count(); ++i)
        entries << m_list->item(i)->text();
    return entries;
}

// Stores the whole list for the shown schedule; with none shown nothing happens, and a refusal is
// reported while the list stays as shown.
void PlannerForm::saveCopies()
{
    const QString name = m_planList->currentText();
    if (name.isEmpty())
        return;
    QString error;
    if (!m_scheduler.setAttachedCopies(name, attachedList(), &error))
        shared::MessageBox::critical(this, error);
}

// Returns the scheduler's index of a schedule name; callers treat a negative result as absent.
int PlannerForm::getCopyByName(const QString &name) const
{
    return m_scheduler.indexOf(name);
}

// Joins the texts from the top level down to the item with '/', so a file "b" in folder "a" gives
// "a/b".
QString PlannerForm::getNodePath(const QTreeWidgetItem *item)
{
    QStringList parts;
    for (; item; item = item->parent())
        parts.prepend(item->text(0));
    return parts.join(QLatin1Char('/'));
}

// Sorting by the name column sorts every level of the tree, folders and files mixed.
void PlannerForm::fillCopiesTree()
{
    m_tree->clear();
    fillTreeLevel(nullptr, shared::GetCopiesDir(), 0);
    m_tree->sortItems(0, Qt::AscendingOrder);
}

void PlannerForm::fillTreeLevel(QTreeWidgetItem *parent, const QString &folder, int depth)
{
    // The top level is depth 0, so at most 33 levels are listed.
    if (depth > kMaxDepth)
        return;
    // QDir's entry filter as given leaves out hidden entries as well as "." and "..".
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, entry.fileName());
        const bool folderEntry = entry.isDir();
        item->setIcon(0, style()->standardIcon(folderEntry ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        // A link to a folder may lead back up the tree: it is listed, not walked.
        if (folderEntry && !entry.isSymLink())
            fillTreeLevel(item, entry.absoluteFilePath(), depth + 1);
    }
}

// Rebuilds the log tab from every row of the launch log in one batch, then shows the newest row.
void PlannerForm::fillMessages()
{
    m_messages->clear();
    const QList<MessageRow> &rows = m_scheduler.launchLog().rows();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const MessageRow &row : rows)
        items << new QTreeWidgetItem({row.date, row.time, row.message});
    m_messages->addTopLevelItems(items);
    m_messages->scrollToBottom();
}

// A new row is appended only when the list holds exactly the rows before it; otherwise the tab is
// rebuilt. Example: a full log of 100 rows drops its first and reports row 99 while the list still
// has 100 items, so fillMessages runs.
void PlannerForm::appendMessage(int row)
{
    const QList<MessageRow> &rows = m_scheduler.launchLog().rows();
    if (row < 0 || row >= rows.size())
        return;
    // Rows dropped from the front of a full log leave the list longer than the log.
    if (m_messages->topLevelItemCount() != row) {
        fillMessages();
        return;
    }
    const MessageRow &added = rows[row];
    m_messages->addTopLevelItem(new QTreeWidgetItem({added.date, added.time, added.message}));
    m_messages->scrollToBottom();
}

// Lets the shared hook stand in for the modal exec; its result is compared with QDialog::Accepted
// like exec's.
int PlannerForm::runEditor(QDialog &editor)
{
    if (editorHook())
        return editorHook()(editor);
    return editor.exec();
}

void PlannerForm::newPlan()
{
    // The new schedule carries a name nobody can type until the editor names it, so that it is
    // found again whatever the other schedules do meanwhile.
    const QString pending = QUuid::createUuid().toString();
    // The schedule is added before the editor opens, so it lives in the scheduler under the
    // pending name while it is edited.
    Schedule fresh = Schedule::makeNew(pending);
    // The model's default rhythm fires every 500 ms all day long, which no backup wants: a new
    // schedule starts once a day, at its start time, until the user asks for more.
    const int at = fresh.rule.startDate().time().msecsSinceStartOfDay();
    if (fresh.rule.setDayStartTime(at) && fresh.rule.setDayEndTime(at))
        (void)fresh.rule.setDayInterval(1);
    const int index = m_scheduler.addSchedule(fresh);
    // A copy: the editor works on it, and only its rule and the typed name reach the scheduler,
    // after OK.
    Schedule edited = m_scheduler.at(index);
    EditTriggerForm editor(edited, QString(), this);
    editor.loadFromSchedule();
    const bool accepted = runEditor(editor) == QDialog::Accepted;
    // Looked up again by the pending name because the list may have changed while the editor was
    // open; if it is gone there is nothing to finish or remove.
    const int now = m_scheduler.indexOf(pending);
    if (now < 0)
        return;
    if (!accepted) {
        // Cancel takes the placeholder schedule out again.
        m_scheduler.removeSchedule(pending);
        return;
    }
    const QString name = editor.scheduleName();
    Schedule &live = m_scheduler.at(now);
    live.rule = edited.rule;
    live.name = name;
    QString error;
    if (!m_scheduler.startSchedule(now, &error))
        shared::MessageBox::critical(this, error);
    // Delete-after-firing is kept only for a one-shot schedule, whatever the box says for other
    // kinds.
    m_scheduler.setDeleteAfterFiring(name, live.rule.recurringType() == RecurringType::OneShot &&
                                               editor.deleteAfterFiring());
    // A new schedule has no copies yet, so the list is emptied and the new name is added at the
    // end of the combo and selected.
    m_list->clear();
    m_planList->addItem(name);
    m_planList->setCurrentIndex(m_planList->count() - 1);
    // The table is written even when starting failed, after that error has been shown.
    if (!m_scheduler.saveTable(&error))
        shared::MessageBox::critical(this, error);
}

// The schedule is paused while edited and started again whether the editor is accepted or
// cancelled; the attached list shown before editing is kept and stored under the possibly new
// name.
void PlannerForm::modifyThisPlan()
{
    const QString name = m_planList->currentText();
    int index = getCopyByName(name);
    if (index < 0)
        return;
    const QStringList kept = attachedList();
    const int position = m_planList->currentIndex();
    m_scheduler.pauseSchedule(index);
    Schedule edited = m_scheduler.at(index);
    EditTriggerForm editor(edited, m_scheduler.at(index).name, this);
    editor.setDeleteAfterFiring(m_scheduler.deleteAfterFiring(m_scheduler.at(index).name));
    QString error;
    // A schedule the editor cannot show is restarted unchanged and not edited.
    if (!editor.loadFromSchedule(&error)) {
        shared::MessageBox::critical(this, error);
        m_scheduler.startSchedule(index);
        return;
    }
    const bool accepted = runEditor(editor) == QDialog::Accepted;
    // The scheduler may have changed its list while the editor was open.
    index = getCopyByName(name);
    if (index < 0)
        return;
    QString newName = name;
    if (accepted) {
        newName = editor.scheduleName();
        m_scheduler.at(index).rule = edited.rule;
        // The rule is copied in before the rename, so a refused rename still leaves the new rule
        // in place.
        if (!m_scheduler.renameSchedule(index, newName, &error))
            shared::MessageBox::critical(this, error);
        m_scheduler.setDeleteAfterFiring(newName, edited.rule.recurringType() == RecurringType::OneShot &&
                                                      editor.deleteAfterFiring());
        // The combo entry is renamed in place only when the saved position is still inside the
        // combo.
        if (position >= 0 && position < m_planList->count())
            m_planList->setItemText(position, newName);
        m_list->clear();
        m_list->addItems(kept);
    }
    if (!m_scheduler.startSchedule(index, &error))
        shared::MessageBox::critical(this, error);
    if (accepted) {
        // The short-circuit writes the table only if the copies were stored; the message shows
        // whichever step failed.
        if (!m_scheduler.setAttachedCopies(newName, kept, &error) || !m_scheduler.saveTable(&error))
            shared::MessageBox::critical(this, error);
    }
}

// After a removal, failed or not, the names are reloaded and the first schedule, if any, is
// selected.
void PlannerForm::deleteThisPlan()
{
    const QString name = m_planList->currentText();
    if (m_planList->count() == 0 || name.isEmpty())
        return;
    QString error;
    if (!m_scheduler.removeSchedule(name, &error))
        shared::MessageBox::critical(this, error);
    loadPlanifs();
    m_planList->setCurrentIndex(-1);
    m_list->clear();
    if (m_planList->count() > 0)
        selectPlan(0);
}

// Rereads only the copies tree; the schedules and the log stay as they are.
void PlannerForm::refresh()
{
    fillCopiesTree();
}

void PlannerForm::deleteMessages()
{
    m_scheduler.launchLog().clear();
    m_messages->clear();
}

// Needs at least one schedule; appends the path of the current tree item, folder or file, with no
// check for an entry already listed.
void PlannerForm::addSelected()
{
    if (m_scheduler.count() == 0)
        return;
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    m_list->addItem(getNodePath(item));
    saveCopies();
}

// Replaces the list with the top-level names only, not their contents.
void PlannerForm::addAll()
{
    if (m_scheduler.count() == 0)
        return;
    m_list->clear();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        m_list->addItem(m_tree->topLevelItem(i)->text(0));
    saveCopies();
}

void PlannerForm::removeSelected()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // Deleting a list item also takes it out of the list widget.
    qDeleteAll(selected);
    saveCopies();
}

void PlannerForm::removeAll()
{
    m_list->clear();
    saveCopies();
}

// Scanned downward, so a moved entry lands where the next selected one is compared with it.
// Example: with rows 1 and 2 of four selected, row 1 passes row 0, then row 2 passes the old row
// 0, and the block ends at rows 0 and 1.
void PlannerForm::moveUp()
{
    // Each selected entry passes the unselected one above it; a block at the top stays.
    bool moved = false;
    for (int i = 1; i < m_list->count(); ++i) {
        if (m_list->item(i)->isSelected() && !m_list->item(i - 1)->isSelected()) {
            QListWidgetItem *item = m_list->takeItem(i);
            m_list->insertItem(i - 1, item);
            item->setSelected(true);
            moved = true;
        }
    }
    // Saved at once: closing the window must not lose the new order.
    if (moved)
        saveCopies();
}

// The mirror of moveUp, scanned upward from the second last row, so a selected block at the bottom
// stays.
void PlannerForm::moveDown()
{
    bool moved = false;
    for (int i = m_list->count() - 2; i >= 0; --i) {
        if (m_list->item(i)->isSelected() && !m_list->item(i + 1)->isSelected()) {
            QListWidgetItem *item = m_list->takeItem(i);
            m_list->insertItem(i + 1, item);
            item->setSelected(true);
            moved = true;
        }
    }
    if (moved)
        saveCopies();
}

// Focus-in on the combo is passed on to the base filter; Delete on the attached list or on the log
// is consumed once it has removed the selected entries.
bool PlannerForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_planList && event->type() == QEvent::FocusIn && !m_planList->currentText().isEmpty()) {
        // Another program (or a one-shot schedule gone) may have changed the table.
        const int position = m_planList->currentIndex();
        loadPlanifs();
        // The old position is clamped to the new count; an empty combo gives -1 and shows nothing.
        m_planList->setCurrentIndex(std::min(position, m_planList->count() - 1));
    } else if (event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        if (watched == m_list) {
            removeSelected();
            return true;
        }
        if (watched == m_messages) {
            // The row indices are collected before any item is deleted, since deleting items
            // shifts the indices of those after them.
            QList<int> rows;
            for (QTreeWidgetItem *item : m_messages->selectedItems())
                rows << m_messages->indexOfTopLevelItem(item);
            m_scheduler.launchLog().removeRows(rows);
            qDeleteAll(m_messages->selectedItems());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Widths follow the window, so they are laid out again after every resize.
void PlannerForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutColumns();
}

void PlannerForm::layoutColumns()
{
    // Each panel gets half the tab width less 50 pixels, at least 120: a 760-pixel tab widget
    // gives 330.
    const int half = std::max(120, m_tabs->width() / 2 - 50);
    m_leftPanel->setFixedWidth(half);
    m_rightPanel->setFixedWidth(half);
    m_messages->setColumnWidth(0, kDateColumnWidth);
    m_messages->setColumnWidth(1, kDateColumnWidth);
    // The message column gets the viewport width less the two date columns and 10 pixels, at least
    // 100.
    m_messages->setColumnWidth(2, std::max(100, m_messages->viewport()->width() - 2 * kDateColumnWidth - 10));
}

} // namespace sv::tray::forms
