/*
 * Shows two lists of job and group files, those flagged to run at start and those flagged to run
 * at shutdown, and talks to the tray over the session D-Bus to report whether planning is active,
 * to run a list and to show the scheduler. fillList reads the flagged files from the copies folder
 * into PlanItems that keep the full path in UserRole. Each PlanList reports the Delete key and
 * drops from the other list through two callbacks, which reach removeFlag and addFlag; these write
 * the flag into each file. removeFlag refills its list at once, while addFlag and showEvent only
 * mark the form stale, and reload refills both lists, asks the tray again and clears that mark.
 */
#include "console/forms/PlanifyForm.h"

#include "platform/DBusHelpers.h"
#include "platform/FileNames.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/LinkFile.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDataStream>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <sys/stat.h>

namespace sv::console::forms {

namespace {

// Rows dragged between the two lists: the list they come from, their rows and their files.
const QString kRowsMime = QStringLiteral("application/x-sarvio-plan-rows");

// A query answers at once; the bound covers a tray the bus has to start first.
constexpr int kQueryTimeoutMs = 25000;
// Running a list answers once its jobs have run, which may take hours.
constexpr int kRunTimeoutMs = 24 * 60 * 60 * 1000;
// While showScheduler waits for a tray, checkTrayReady runs this often until the tray is ready or
// the wait runs out.
constexpr int kTrayPollMs = 50;

// Holds the starter set by setProgramStarter. It is empty until one is set, and then startProgram
// falls back to the shared launchers. As a function-local static it is built on first use.
TPlanifyForm::ProgramStarter &starter()
{
    static TPlanifyForm::ProgramStarter instance;
    return instance;
}

// A starter that has been set takes every launch. Otherwise the tray program goes to StartTray
// with the first argument (an empty string when there are none), and any other program goes to
// StartEngine. Returns whether the start reported success, which the callers here do not check.
bool startProgram(const QString &program, const QStringList &args)
{
    if (starter())
        return starter()(program, args);
    if (program == shared::kTrayProgram)
        return shared::StartTray(args.value(0));
    return shared::StartEngine(QString(), args);
}

// stat is run on the encoded byte name, so the result is true only for an existing regular file;
// folders, missing paths and stat failures give false. fillList relies on this to skip flagged
// files that are gone.
bool isFile(const QString &path)
{
    struct stat st = {};
    return ::stat(platform::encodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The call carries no arguments; each caller adds only the method name.
QDBusMessage trayCall(const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(platform::kTrayService),
                                                       QString::fromLatin1(platform::kTrayPath),
                                                       QString::fromLatin1(platform::kTrayInterface), method);
    // The tray is started through its activation file when it is not running.
    call.setAutoStartService(true);
    return call;
}

// Column order of both lists. ColumnCount is the number of real columns (4) and is passed to
// setColumnCount.
enum Column
{
    ColName,
    ColPath,
    ColDescription,
    ColOwner,
    ColumnCount
};

// Header clicks sort the list by a column without regard to case.
class PlanItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // Compares the sort column case-insensitively and breaks ties case-sensitively, so equal names
    // still get a fixed order. For example, "alpha" sorts before "Backup", and "Job" sorts before
    // "job" because 'J' is below 'j'. An item outside a tree compares column 0.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const int order = text(column).compare(other.text(column), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : text(column) < other.text(column);
    }
};

} // namespace

// One of the two lists. The Delete key and drops from the other list change the flags in the
// files (through the form); drops from the list itself only reorder its rows.
class PlanList : public QTreeWidget
{
public:
    // which is 0 for the launch list and 1 for the close list, and it is written into every drag.
    // A header click always sorts ascending; clicking again never reverses the order.
    PlanList(int which, QWidget *parent) : QTreeWidget(parent), m_which(which)
    {
        setColumnCount(ColumnCount);
        setHeaderLabels({QStringLiteral("Nom de copie :"), QStringLiteral("Chemin :"),
                         QStringLiteral("Description :"), QStringLiteral("Propriétaire :")});
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::CopyAction);
        header()->setSectionsClickable(true);
        header()->setStretchLastSection(false);
        connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
            header()->setSortIndicatorShown(true);
            sortItems(column, Qt::AscendingOrder);
        });
    }

    // Set by the form. When a callback is unset, the key or drop is still accepted and nothing
    // else happens.
    std::function<void(int which, const QStringList &files)> deletePressed;
    std::function<void(int which, int from, const QStringList &files)> droppedFromOther;

    // The full path is kept in the name column's UserRole, while the shown texts are display
    // forms. Every file lookup, drag and flag write goes through this value.
    static QString pathOf(const QTreeWidgetItem *item)
    {
        return item->data(ColName, Qt::UserRole).toString();
    }

    // Returned in row order from top to bottom, not in the order the rows were selected.
    QStringList selectedFiles() const
    {
        QStringList files;
        for (int row = 0; row < topLevelItemCount(); ++row) {
            if (topLevelItem(row)->isSelected())
                files << pathOf(topLevelItem(row));
        }
        return files;
    }

    QStringList files() const
    {
        QStringList all;
        for (int row = 0; row < topLevelItemCount(); ++row)
            all << pathOf(topLevelItem(row));
        return all;
    }

    // What a drag of the selected rows carries; public so that a drop can be made without a mouse.
    QMimeData *dragData() const { return mimeData(selectedItems()); }

    // The fractions add up to about 93% of the viewport. For example, a 600 px viewport gives 60,
    // 150, 200 and 150 px, leaving 40 px free.
    void fitColumns()
    {
        const int width = viewport()->width();
        setColumnWidth(ColName, width / 10);
        setColumnWidth(ColPath, width / 4);
        setColumnWidth(ColDescription, width / 3);
        setColumnWidth(ColOwner, width / 4);
    }

protected:
    // Drags carry only this private format, and drops of any other format are refused.
    QStringList mimeTypes() const override { return {kRowsMime}; }

    // The rows are sorted and the paths follow the same order, so index i of one list matches
    // index i of the other. For example, selecting rows 3 then 1 gives rows [1,3] and the paths of
    // rows 1 and 3. The drag also carries m_which, so the receiver can tell where the rows came
    // from.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        QList<int> rows;
        for (QTreeWidgetItem *item : items)
            rows << indexOfTopLevelItem(item);
        std::sort(rows.begin(), rows.end());
        QStringList paths;
        for (int row : rows)
            paths << pathOf(topLevelItem(row));
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << m_which << rows << paths;
        auto *mime = new QMimeData;
        mime->setData(kRowsMime, bytes);
        return mime;
    }

    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    // Only rows from a PlanList are accepted; for example, files dragged from a file manager are
    // refused here and in dragMoveEvent.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(kRowsMime))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (event->mimeData()->hasFormat(kRowsMime))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    // Reads back what mimeData wrote. A stream that does not parse, or that has unequal row and
    // path counts, is ignored.
    void dropEvent(QDropEvent *event) override
    {
        QByteArray bytes = event->mimeData()->data(kRowsMime);
        QDataStream in(&bytes, QIODevice::ReadOnly);
        int from = -1;
        QList<int> rows;
        QStringList paths;
        in >> from >> rows >> paths;
        if (in.status() != QDataStream::Ok || rows.size() != paths.size()) {
            event->ignore();
            return;
        }
        // The rows are never taken from the list they left: a drop is a copy for the view.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // Rows from the other list, or from anything else that sends a different from value, go to
        // the form, which checks them against its own lists.
        if (from != m_which) {
            if (droppedFromOther)
                droppedFromOther(m_which, from, paths);
            return;
        }
        // A drop from the same list moves rows only when every row still holds the path it held
        // when the drag began. If the list was refilled in between, the drop changes nothing.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QTreeWidgetItem *item = topLevelItem(rows[i]);
            if (!item || pathOf(item) != paths[i])
                return;
        }
        moveRows(rows, itemAt(event->position().toPoint()));
    }

    // Only a plain Delete is handled here, and it is accepted even when nothing is selected.
    // Delete with a modifier, and every other key, goes to the base class.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
            const QStringList files = selectedFiles();
            if (!files.isEmpty() && deletePressed)
                deletePressed(m_which, files);
            event->accept();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

    // A right click selects the row under the cursor, unless that row is already selected, in
    // which case the current multi-selection is kept. The click never reaches the base class, so
    // it neither starts a drag nor extends the selection. A right click on empty space does
    // nothing.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton) {
            if (QTreeWidgetItem *item = itemAt(event->position().toPoint())) {
                if (!item->isSelected()) {
                    clearSelection();
                    item->setSelected(true);
                }
                setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            }
            event->accept();
            return;
        }
        QTreeWidget::mousePressEvent(event);
    }

    // The base class runs first so that the viewport already has its new width when fitColumns
    // reads it.
    void resizeEvent(QResizeEvent *event) override
    {
        QTreeWidget::resizeEvent(event);
        fitColumns();
    }

private:
    // The dragged rows go before the row under the cursor, or to the end; a drop on one of the
    // dragged rows leaves the list as it is.
    void moveRows(const QList<int> &rows, QTreeWidgetItem *target)
    {
        QList<QTreeWidgetItem *> moving;
        for (int row : rows) {
            if (QTreeWidgetItem *item = topLevelItem(row))
                moving << item;
        }
        if (moving.isEmpty() || (target && moving.contains(target)))
            return;
        // Each index is looked up again before its removal, so earlier removals cannot shift a
        // later one onto the wrong row.
        for (auto it = moving.crbegin(); it != moving.crend(); ++it)
            takeTopLevelItem(indexOfTopLevelItem(*it));
        // The target's index is read after the removal. For example, moving rows [1,3] of
        // A,B,C,D,E onto E leaves A,C,E with E at 2, which gives A,C,B,D,E.
        const int at = target ? indexOfTopLevelItem(target) : topLevelItemCount();
        insertTopLevelItems(at, moving);
        clearSelection();
        for (QTreeWidgetItem *item : moving)
            item->setSelected(true);
        // After a manual move the rows are no longer in sorted order, so the sort indicator is
        // hidden.
        header()->setSortIndicatorShown(false);
    }

    int m_which;
};

// This is the status line shown until the tray answers a query, and also the message shown when
// there is no session bus.
QString TPlanifyForm::unreachableText()
{
    return QStringLiteral("Impossible de se connecter au planificateur (Erreur système Windows)");
}

QString TPlanifyForm::activeText()
{
    return QStringLiteral("Le planificateur Sarvio est actuellement actif.");
}

QString TPlanifyForm::inactiveText()
{
    return QStringLiteral("Le planificateur Sarvio est actuellement inactif.");
}

// Replaces the starter for every form in the process. An empty function brings back the shared
// launchers.
void TPlanifyForm::setProgramStarter(ProgramStarter program)
{
    starter() = std::move(program);
}

// fillList indexes m_lists with the value it is given, so StaticOnLaunch and StaticOnClose are
// used as list indices 0 and 1. The status line starts as the unreachable text until
// askSchedulerState gets a reply.
TPlanifyForm::TPlanifyForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TPlanifyForm"));
    auto *layout = new QVBoxLayout(this);

    auto *title = new QLabel(QStringLiteral("Planifier"));
    title->setObjectName(QStringLiteral("lblHeader"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    layout->addWidget(title);

    m_statusPanel = new QWidget;
    auto *statusRow = new QHBoxLayout(m_statusPanel);
    statusRow->setContentsMargins(0, 0, 0, 0);
    m_status = new QLabel(unreachableText());
    m_status->setObjectName(QStringLiteral("lblStatus"));
    statusRow->addWidget(m_status, 1);
    auto *scheduler = new QPushButton(QStringLiteral("&Voir planificateur"));
    scheduler->setObjectName(QStringLiteral("btnShowScheduler"));
    statusRow->addWidget(scheduler);
    layout->addWidget(m_statusPanel);

    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setChildrenCollapsible(false);
    const QString captions[2] = {QStringLiteral("Copies / Groupes planifiés au démarrage"),
                                 QStringLiteral("Copies / Groupes planifiés à l'extinction")};
    for (int which = 0; which < 2; ++which) {
        auto *panel = new QWidget;
        auto *box = new QVBoxLayout(panel);
        box->setContentsMargins(0, 4, 0, 4);
        auto *caption = new QLabel(captions[which]);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        box->addWidget(caption);
        box->addWidget(new QLabel(
            QStringLiteral("Sélectionnez une copie et pressez SUPPR pour l'enlever de la liste.")));
        auto *list = new PlanList(which, panel);
        list->setObjectName(which == 0 ? QStringLiteral("lvOnLaunch") : QStringLiteral("lvOnClose"));
        list->deletePressed = [this](int w, const QStringList &files) { removeFlag(w, files); };
        // from is whatever the drop stream says, so it is checked before it is used as an index
        // into m_lists.
        list->droppedFromOther = [this](int w, int from, const QStringList &files) {
            // Only rows of the other list are taken: a drop from elsewhere (another program can
            // offer the same format) must not get a flag written into any file it names.
            if (from < 0 || from > 1 || from == w)
                return;
            // Only files that are currently rows of the source list get the flag. For example, a
            // drop naming a.job and x.job, when the other list holds only a.job, writes the flag
            // into a.job alone.
            const QStringList rows = m_lists[from]->files();
            const QSet<QString> known(rows.cbegin(), rows.cend());
            QStringList taken;
            for (const QString &file : files) {
                if (known.contains(file))
                    taken << file;
            }
            if (!taken.isEmpty())
                addFlag(w, taken);
        };
        m_lists[which] = list;
        caption->setBuddy(list);
        box->addWidget(list, 1);
        auto *buttons = new QHBoxLayout;
        auto *run = new QPushButton(QStringLiteral("Exécuter la liste"));
        run->setObjectName(which == 0 ? QStringLiteral("btnRunOnLaunch") : QStringLiteral("btnRunOnClose"));
        // which is captured by value, so each button runs its own list.
        connect(run, &QPushButton::clicked, this, [this, which] { runList(which); });
        m_runButtons[which] = run;
        buttons->addWidget(run);
        // Only the close list gets the run-and-shut-down button.
        if (which == 1) {
            auto *shutdown = new QPushButton(QStringLiteral("Exécuter && éteindre"));
            shutdown->setObjectName(QStringLiteral("btnRunShutdown"));
            connect(shutdown, &QPushButton::clicked, this, &TPlanifyForm::runAndShutDown);
            buttons->addWidget(shutdown);
        }
        buttons->addStretch(1);
        box->addLayout(buttons);
        m_splitter->addWidget(panel);
    }
    layout->addWidget(m_splitter, 1);

    // The timer is not started here; showScheduler starts it and checkTrayReady stops it.
    m_trayWait = new QTimer(this);
    m_trayWait->setInterval(kTrayPollMs);
    connect(m_trayWait, &QTimer::timeout, this, &TPlanifyForm::checkTrayReady);
    connect(scheduler, &QPushButton::clicked, this, &TPlanifyForm::showScheduler);
}

TPlanifyForm::~TPlanifyForm() = default;

// Does not refill anything; reload has to be called for the lists to change.
void TPlanifyForm::markStale()
{
    m_stale = true;
}

bool TPlanifyForm::isStale() const
{
    return m_stale;
}

QString TPlanifyForm::statusLine() const
{
    return m_status->text();
}

// While the new query is pending, askSchedulerState shows the unreachable text again.
void TPlanifyForm::reload()
{
    fillList(shared::StaticOnLaunch);
    fillList(shared::StaticOnClose);
    askSchedulerState();
    m_stale = false;
}

// Sorts by full path, case-insensitively with a case-sensitive tie-break like PlanItem, and hides
// the sort indicator because no column sort is in force. Files that no longer exist are skipped.
// For each file that remains, a summary is read to fill the description and owner columns.
void TPlanifyForm::fillList(int which)
{
    PlanList *list = m_lists[which];
    list->clear();
    list->header()->setSortIndicatorShown(false);
    QStringList files = shared::CollectStaticRuns(shared::GetCopiesDir(), which);
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    QList<QTreeWidgetItem *> items;
    for (const QString &file : files) {
        if (!isFile(file))
            continue;
        const shared::JobSummary summary = shared::ReadJobSummary(file);
        auto *item = new PlanItem;
        // Shows the last path segment; for example, /home/u/copies/daily.job becomes daily.job in
        // its display form.
        item->setText(ColName, platform::displayFileName(file.section(QLatin1Char('/'), -1)));
        item->setText(ColPath, platform::displayFileName(file));
        item->setText(ColDescription, summary.description);
        item->setText(ColOwner, summary.owner);
        item->setData(ColName, Qt::UserRole, file);
        item->setToolTip(ColPath, item->text(ColPath));
        items << item;
    }
    list->addTopLevelItems(items);
}

// Each call raises m_generation, so only the reply to the latest query updates the status. Without
// a bus, an error reply or a timeout, the unreachable text stays. A reply whose first argument is
// not a bool counts as inactive.
void TPlanifyForm::askSchedulerState()
{
    m_status->setText(unreachableText());
    const int generation = ++m_generation;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto *watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(trayCall(QStringLiteral("PlanActivated")), kQueryTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher *call) {
                // deleteLater runs before the early return, so the watcher of a superseded query
                // is also freed.
                call->deleteLater();
                if (generation != m_generation)
                    return;
                const QDBusMessage answer = call->reply();
                if (answer.type() != QDBusMessage::ReplyMessage)
                    return;
                const QVariantList values = answer.arguments();
                const bool active = !values.isEmpty() && values.first().metaType().id() == QMetaType::Bool &&
                                    values.first().toBool();
                m_status->setText(active ? activeText() : inactiveText());
            });
}

// Clears the flag in every file and carries on past failures. It then refills the list from disk,
// so the rows show what the files actually hold, and all errors appear in one box separated by
// CRLF.
void TPlanifyForm::removeFlag(int which, const QStringList &files)
{
    QStringList errors;
    for (const QString &file : files) {
        QString error;
        if (!shared::WriteStaticSchedule(file, which, false, &error))
            errors << error;
    }
    fillList(which);
    if (!errors.isEmpty())
        shared::MessageBox::critical(this, errors.join(QStringLiteral("\r\n")));
}

// The lists are not refilled here, so the new rows appear only after reload.
void TPlanifyForm::addFlag(int which, const QStringList &files)
{
    QStringList errors;
    for (const QString &file : files) {
        QString error;
        if (!shared::WriteStaticSchedule(file, which, true, &error))
            errors << error;
    }
    markStale();
    if (!errors.isEmpty())
        shared::MessageBox::critical(this, errors.join(QStringLiteral("\r\n")));
}

// Without a bus, the error box is shown and listRunFinished(which, false) is emitted at once.
// Otherwise the answer arrives only after the tray has run the list, within the one-day timeout.
void TPlanifyForm::runList(int which)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString method = which == 0 ? QStringLiteral("PlanifyOnStart") : QStringLiteral("PlanifyOnClose");
    if (!bus.isConnected()) {
        shared::MessageBox::critical(this, unreachableText());
        Q_EMIT listRunFinished(which, false);
        return;
    }
    // The tray answers once the list has run; meanwhile the list is not started a second time.
    m_runButtons[which]->setEnabled(false);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(trayCall(method), kRunTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, which, method](QDBusPendingCallWatcher *call) {
                // The button is enabled again on every outcome, and listRunFinished reports
                // whether the tray answered with a normal reply.
                call->deleteLater();
                m_runButtons[which]->setEnabled(true);
                const QDBusMessage answer = call->reply();
                const bool ok = answer.type() == QDBusMessage::ReplyMessage;
                if (!ok) {
                    // The bus says in English that no tray is there; the user reads it in French.
                    const bool absent =
                        answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                        answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
                    const QString reason =
                        absent ? QStringLiteral(
                                     "le planificateur (svtray) n'est pas lancé et n'a pu être démarré.")
                               : answer.errorMessage();
                    shared::MessageBox::critical(
                        this, QStringLiteral("L'appel de %1 au planificateur Sarvio a échoué : %2")
                                  .arg(method, reason));
                }
                Q_EMIT listRunFinished(which, ok);
            });
}

void TPlanifyForm::runAndShutDown()
{
    // The result of the start is ignored, so a failed start shows nothing.
    startProgram(shared::kEngineProgram, {QStringLiteral("/RunShutdown")});
}

// A second click while a wait is running is ignored. If the tray does not own its name yet, it is
// started, and pending events other than user input are processed before the check. When the first
// check already settles the wait, m_trayWaitStarted is back at 0 and no timer is started;
// otherwise polling continues.
void TPlanifyForm::showScheduler()
{
    if (m_trayWait->isActive())
        return;
    if (!platform::isNameOwned(QString::fromLatin1(platform::kTrayInstanceName))) {
        startProgram(shared::kTrayProgram, {});
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // A tray that has just started publishes its handle once it holds its name: the message is
    // sent as soon as both agree, rather than after a fixed pause.
    m_trayWaitStarted = QDateTime::currentMSecsSinceEpoch();
    checkTrayReady();
    if (!m_trayWaitStarted)
        return;
    m_trayWait->start();
}

void TPlanifyForm::checkTrayReady()
{
    // The tray counts as ready when the process owning its name has the same pid as the stored
    // TrayAppHandle. For example, owner 4321 with handle 4321 is ready, while owner 4321 with
    // handle 0 keeps polling. The handle is read only when there is an owner or the wait has run
    // out.
    const bool timedOut = QDateTime::currentMSecsSinceEpoch() - m_trayWaitStarted >= kTrayWaitMs;
    const quint32 owner = platform::ownerPid(QString::fromLatin1(platform::kTrayInstanceName));
    const int handle = owner != 0 || timedOut ? shared::readSetting(shared::Setting::TrayAppHandle) : 0;
    const bool ready = owner != 0 && handle != 0 && quint32(handle) == owner;
    if (!ready && !timedOut)
        return;
    m_trayWait->stop();
    m_trayWaitStarted = 0;
    // Once the wait ends, the message (11, 15) is sent whenever the stored handle is non-zero;
    // with a zero handle the wait ends silently.
    if (handle == 0)
        return;
    if (platform::sendMessage(QString::fromLatin1(platform::kTrayInstanceName),
                              QString::fromLatin1(platform::kTrayInstancePath),
                              QString::fromLatin1(platform::kMessageInterface), 11, 15))
        Q_EMIT schedulerMessageSent();
}

// Splits the splitter's height evenly, and the odd pixel goes to the lower panel. For example, 301
// becomes 150 and 151. Before the first layout the sizes sum to 0, so the form's height minus the
// status panel is used instead.
void TPlanifyForm::placeSplitter()
{
    const QList<int> sizes = m_splitter->sizes();
    int total = 0;
    for (int size : sizes)
        total += size;
    if (total <= 0)
        total = height() - m_statusPanel->height();
    m_splitter->setSizes({total / 2, total - total / 2});
}

// Every show marks the lists stale and evens the two panels out.
void TPlanifyForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    markStale();
    placeSplitter();
}

} // namespace sv::console::forms
