/*
 * Builds and runs the console's main window: a left bar of picture buttons, a stack of views
 * (configuration, reports, copies, planning), a three-panel status bar and an idle timer. Each bar
 * button carries a checkable view action. Its handler asks beginViewSwitch, which refuses while
 * ConsoleState reports that a list is being rebuilt, then shows the view and marks the action
 * through the svShown property. Messages, drops and refreshes that arrive during a rebuild are put
 * off with markForRefresh or left to idleWork on the timer. Closing runs keepOnClose once: it
 * clears the published process id, removes temporary files, and writes the preferences only if the
 * window was ever shown.
 */
#include "MainForm.h"

#include "ConsolePictures.h"
#include "StartForm.h"
#include "console/ConsoleApp.h"
#include "console/ConsoleState.h"
#include "console/forms/ConfigForm.h"
#include "console/forms/InitForm.h"
#include "console/forms/PlanifyForm.h"
#include "console/forms/ReportForm.h"
#include "console/forms/SaveRestoreForm.h"
#include "editor/forms/AdvancedOptionsForm.h"
#include "platform/FileNames.h"
#include "platform/TempFiles.h"
#include "shared/FastReg.h"
#include "shared/LinkFile.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/StxPngButton.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <unistd.h>

namespace sv::console::forms {

namespace {

// The only MIME type accepted from drags and drops; any other drag is refused in dragEnterEvent.
const QString kUriList = QStringLiteral("text/uri-list");

constexpr int kBarButtonWidth = 173;
constexpr int kBarButtonHeight = 88;
constexpr int kBarPictureSize = 48;
constexpr int kBarMinWidth = 80;
// The status bar's first panel takes the window's width less this.
constexpr int kOtherPanelsWidth = 200;

// The hourglass while dropped files are handled; the boxes that follow get the usual cursor.
class WaitCursor
{
public:
    // Sets the override cursor on construction. release restores it at most once, so the
    // destructor does not pop a second override cursor after an explicit release.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { release(); }
    void release()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

} // namespace

TMainForm::TMainForm(ConsoleLauncher &launcher, const std::function<void(const QString &)> &step,
                     QWidget *parent)
    : QMainWindow(parent), m_launcher(launcher)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(caption());
    setAcceptDrops(true);
    // The platform's pointing hand is the system's own; the value is still read, as every program
    // of the suite lists the values it uses.
    (void)shared::readSetting(shared::Setting::SystemHourGlassCursor);

    // Used only while the constructor runs, so capturing step by reference stays valid; an empty
    // step function just silences the messages.
    auto say = [&step](const char *text) {
        if (step)
            step(QString::fromUtf8(text));
    };

    m_acSave = makeViewAction(QStringLiteral("acSave"), QStringLiteral("Sauvegarder"),
                              QStringLiteral("Sauvegarder|Affiche l'écran des sauvegardes"), Qt::Key_F5);
    m_acRestore = makeViewAction(QStringLiteral("acRestore"), QStringLiteral("Restaurer"),
                                 QStringLiteral("Restaurer|Affiche l'écran des restaurations"), Qt::Key_F6);
    m_acReports =
        makeViewAction(QStringLiteral("acReports"), QStringLiteral("Rapports"),
                       QStringLiteral("Rapports|Permet de consulter les rapports de copie"), Qt::Key_F7);
    m_acPlanify = makeViewAction(QStringLiteral("acPlanify"), QStringLiteral("Planifier"),
                                 QStringLiteral("Planifier|Affiche l'écran de planification"), Qt::Key_F8);
    m_acConfig = makeViewAction(
        QStringLiteral("acConfig"), QStringLiteral("Configuration"),
        QStringLiteral("Configuration|Permet de paramètrer certaines options d'Sarvio"), Qt::Key_F9);
    m_acQuit = makeViewAction(QStringLiteral("acQuit"), QStringLiteral("Quitter"),
                              QStringLiteral("Quitter|Quitte Sarvio"), QKeySequence());
    m_acQuit->setCheckable(false);
    m_viewActions = {m_acSave, m_acRestore, m_acReports, m_acPlanify, m_acConfig};
    connect(m_acSave, &QAction::triggered, this, &TMainForm::onSave);
    connect(m_acRestore, &QAction::triggered, this, &TMainForm::onRestore);
    connect(m_acReports, &QAction::triggered, this, &TMainForm::onReports);
    connect(m_acPlanify, &QAction::triggered, this, &TMainForm::onPlanify);
    connect(m_acConfig, &QAction::triggered, this, &TMainForm::onConfig);
    connect(m_acQuit, &QAction::triggered, this, &QWidget::close);

    m_views = new QStackedWidget;
    m_views->setObjectName(QStringLiteral("views"));

    say("Chargement de WebDrive");
    say("Chargement des options de configuration");
    m_config = new TConfigForm;
    m_config->setObjectName(QStringLiteral("configView"));
    m_views->addWidget(m_config);
    say("Chargement de ressources externes");
    say("Chargement des rapports");
    m_reports = new TReportForm;
    m_views->addWidget(m_reports);
    say("Chargement de la vue principale");
    m_copies = new TSaveRestore;
    m_views->addWidget(m_copies);
    say("Chargement des points de départ");
    // The start panel is a separate window parented to the main window, not a page of the view
    // stack.
    m_startForm = new TStartForm(this);
    say("Chargement des options avancés");
    say("Chargement de la vue de planification");
    m_planning = new TPlanifyForm;
    m_planning->setObjectName(QStringLiteral("planningView"));
    m_views->addWidget(m_planning);
    say("Chargement de la vue de réinitialisation");
    say("Chargement du groupe de copie critique");

    connect(m_copies, &TSaveRestore::statusText, this, &TMainForm::setStatusPanelText);
    connect(m_reports, &TReportForm::statusText, this, &TMainForm::setStatusPanelText);
    // Queued so that close runs after the report view's own handler has returned, not inside it.
    connect(m_reports, &TReportForm::quitRequested, this, &QWidget::close, Qt::QueuedConnection);
    connect(m_config, &TConfigForm::statusText, this, &TMainForm::setStatusPanelText);
    connect(m_config, &TConfigForm::explorersRebuildRequested, this, [this] {
        m_copies->markForRefresh();
        m_reports->invalidateView();
    });
    // Deleting and reinitialising a job go through the dialog that has the engine remove its
    // traces.
    m_copies->setReinitDialog(&TInitForm::run);
    // The start panel's box changes a preference the configuration view shows.
    connect(m_startForm, &QDialog::finished, m_config, &TConfigForm::loadPrefs);
    connect(m_startForm, &TStartForm::newJobRequested, this, [this] { m_copies->newJob(); });
    connect(m_startForm, &TStartForm::showSavesRequested, m_acSave, &QAction::trigger);
    connect(m_startForm, &TStartForm::restoreRequested, m_acRestore, &QAction::trigger);
    connect(m_startForm, &TStartForm::helpRequested, this, [this] { m_launcher.showHelp(m_startForm); });

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(makeLeftBar());
    splitter->addWidget(m_views);
    splitter->setStretchFactor(1, 1);
    // The bar gets one button width plus its 6-pixel margins on both sides plus a scroll bar's
    // width, so a vertical scroll bar never covers the buttons; the views take the rest through
    // their stretch factor.
    splitter->setSizes({kBarButtonWidth + 12 + style()->pixelMetric(QStyle::PM_ScrollBarExtent), 700});
    setCentralWidget(splitter);

    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        m_panels[i]->setTextFormat(Qt::PlainText);
        m_panels[i]->setMinimumWidth(20);
        // Panel 0 has stretch 0 because resizeEvent gives it a fixed width; panels 1 and 2 share
        // what is left.
        statusBar()->addWidget(m_panels[i], i == 0 ? 0 : 1);
    }

    // The idle step: a light timer rather than a zero one, which would keep a core busy.
    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(kIdleMs);
    connect(m_idleTimer, &QTimer::timeout, this, &TMainForm::idleWork);
    m_idleTimer->start();

    resize(900, 640);
}

TMainForm::~TMainForm() = default;

QString TMainForm::caption()
{
    return QStringLiteral("Sarvio - Gestionnaire de copies");
}

QString TMainForm::droppedFilesWarning()
{
    return QStringLiteral("Avertissement : certains fichiers n'ont pu être traités car ils ne \r\n"
                          "sont pas reconnus par Sarvio.");
}

QString TMainForm::notAvailableText()
{
    return editor::forms::TAdvancedOptionsForm::notAvailableText();
}

QAction *TMainForm::makeViewAction(const QString &name, const QString &text, const QString &hint,
                                   const QKeySequence &key)
{
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    action->setCheckable(true);
    // The hint is split at the first "|": the part before it becomes the tool tip and the part
    // after it the status tip. With no "|", indexOf gives -1, so both parts become the whole hint.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(hint.left(bar));
    action->setStatusTip(hint.mid(bar + 1));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // WindowShortcut makes F5 to F9 work anywhere in the main window but not in other windows
        // such as the start panel.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // Added to the window itself so the shortcut works whichever widget shows the action.
    addAction(action);
    return action;
}

QWidget *TMainForm::makeLeftBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("leftBar"));
    bar->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(bar);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    // The resting background and border use the button face colour, so the buttons blend into the
    // bar until hovered or pressed.
    const QColor face = palette().color(QPalette::Button);
    const struct
    {
        QAction *action;
        Picture picture;
    } items[] = {{m_acSave, Picture::Save},       {m_acRestore, Picture::Restore},
                 {m_acReports, Picture::Reports}, {m_acPlanify, Picture::Planify},
                 {m_acConfig, Picture::Config},   {m_acQuit, Picture::Quit}};
    for (const auto &item : items) {
        auto *button = new shared::TStxPngButton(bar);
        // The button name is the action name with its "ac" prefix replaced: acSave gives btnSave.
        button->setObjectName(QStringLiteral("btn") + item.action->objectName().mid(2));
        button->setFixedSize(kBarButtonWidth, kBarButtonHeight);
        button->setImage(drawPicture(item.picture, kBarPictureSize));
        button->setColdBgColor(face);
        button->setColdBorderColor(face);
        button->setHotBgColor(QColor(0xe0, 0xe7, 0xef));
        button->setDownBgColor(QColor(0xb8, 0xd1, 0xe4));
        button->setHotBorderColor(QColor(0x44, 0x88, 0xbb));
        button->setDownBorderColor(QColor(0x44, 0x88, 0xbb));
        button->setAction(item.action);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        m_barButtons << button;
    }
    layout->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("leftBarScroll"));
    scroll->setWidget(bar);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(kBarMinWidth);
    return scroll;
}

QWidget *TMainForm::currentView() const
{
    return m_views->currentWidget();
}

void TMainForm::showView(QWidget *view)
{
    // Nothing is done when the view is already current and visible.
    if (m_views->currentWidget() == view && view->isVisible())
        return;
    m_views->setCurrentWidget(view);
}

bool TMainForm::beginViewSwitch()
{
    if (ConsoleState::instance().busy) {
        // A list is being rebuilt: the view stays, and so does the mark of its button (the
        // action that was triggered has just toggled itself).
        for (QAction *action : std::as_const(m_viewActions))
            action->setChecked(action->property("svShown").toBool());
        return false;
    }
    // From here the switch goes ahead: every mark and svShown flag is cleared, and panels 1 and 2
    // lose the previous view's hints. The caller must then call finishViewSwitch with its own
    // action.
    for (QAction *action : std::as_const(m_viewActions)) {
        action->setChecked(false);
        action->setProperty("svShown", false);
    }
    setStatusPanelText(1, QString());
    setStatusPanelText(2, QString());
    return true;
}

void TMainForm::finishViewSwitch(QAction *checked)
{
    checked->setChecked(true);
    // svShown records the view actually shown, which beginViewSwitch restores when a later switch
    // is refused.
    checked->setProperty("svShown", true);
    for (shared::TStxPngButton *button : std::as_const(m_barButtons))
        button->update();
}

void TMainForm::onSave()
{
    if (!beginViewSwitch())
        return;
    showView(m_copies);
    finishViewSwitch(m_acSave);
    // Save and Restore share the copies view; setFlavour chooses which of the two it shows once it
    // is current.
    m_copies->setFlavour(TSaveRestore::Save);
}

void TMainForm::onRestore()
{
    if (!beginViewSwitch())
        return;
    showView(m_copies);
    finishViewSwitch(m_acRestore);
    m_copies->setFlavour(TSaveRestore::Restore);
}

void TMainForm::onReports()
{
    if (!beginViewSwitch())
        return;
    finishViewSwitch(m_acReports);
    showView(m_reports);
}

void TMainForm::onPlanify()
{
    if (!beginViewSwitch())
        return;
    finishViewSwitch(m_acPlanify);
    showView(m_planning);
}

void TMainForm::onConfig()
{
    if (!beginViewSwitch())
        return;
    finishViewSwitch(m_acConfig);
    showView(m_config);
}

QString TMainForm::statusPanelText(int panel) const
{
    // Panels outside 0 to 2 read as empty text, and setStatusPanelText ignores them.
    if (panel < 0 || panel > 2)
        return QString();
    return m_panels[panel]->text();
}

void TMainForm::setStatusPanelText(int panel, const QString &text)
{
    if (panel < 0 || panel > 2)
        return;
    m_panels[panel]->setText(text);
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Panel 0 takes the window width less 200, with a floor of 20; a 900-pixel window gives a
    // 700-pixel panel.
    m_panels[0]->setFixedWidth(qMax(20, width() - kOtherPanelsWidth));
}

void TMainForm::showStartForm()
{
    if (!m_startForm)
        return;
    // Centred on the frame (a window manager may still move it).
    const QRect frame = geometry();
    // Centred on the main window's geometry rather than on the screen.
    m_startForm->move(frame.center() - m_startForm->rect().center());
    m_startForm->show();
    m_startForm->raise();
    m_startForm->activateWindow();
}

void TMainForm::publishHandle()
{
    m_publishesHandle = true;
    // Publishes this process id. keepOnClose clears it only if the stored value is still this
    // process's id.
    shared::writeSetting(shared::Setting::MainWinHandle, static_cast<int>(::getpid()));
}

void TMainForm::bringToFront()
{
    // Clears the minimised bit and asks to be active before showing, so a minimised window is
    // restored rather than just raised.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TMainForm::handleMessage(int wParam, int lParam)
{
    // A rebuild request is acted on only while the copies view is visible, and goes through
    // rebuildCopies, which waits if a list is being filled.
    if (wParam == kMsgRebuildCopies) {
        if (m_copies->isVisible())
            rebuildCopies();
        return;
    }
    if (wParam != kMsgToFront)
        return;
    bringToFront();
    if (lParam != kMsgShowReports)
        return;
    // SwapRptZone holds "|"-separated report names. Empty items are dropped, and the rest become
    // the pending reports shown in list mode.
    const QString zone = shared::readSetting(shared::Setting::SwapRptZone);
    if (!zone.isEmpty()) {
        QStringList reports = shared::SplitList(zone, QLatin1Char('|'));
        shared::RemoveEmptyItems(reports);
        ConsoleState::instance().pendingReports = reports;
        ConsoleState::instance().reportListMode = true;
    }
    m_reports->invalidateView();
    // Triggering the action goes through onReports, so the switch is refused if a list is being
    // rebuilt.
    m_acReports->trigger();
}

QStringList TMainForm::pathsFromUriList(const QByteArray &uriList)
{
    QStringList paths;
    const QList<QByteArray> lines = uriList.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (!line.toLower().startsWith("file:")) {
            // Not a local file: kept as it came, so that it is counted among the files not handled.
            paths << QString::fromUtf8(line);
            continue;
        }
        QByteArray rest = line.mid(5);
        if (rest.startsWith("//")) {
            const qsizetype slash = rest.indexOf('/', 2);
            const QByteArray host = slash < 0 ? rest.mid(2) : rest.mid(2, slash - 2);
            if (!host.isEmpty() && host.toLower() != "localhost") {
                paths << QString::fromUtf8(line);
                continue;
            }
            rest = slash < 0 ? QByteArray() : rest.mid(slash);
        }
        // The percent-escaped bytes of the name, whatever they are, come back one for one.
        paths << platform::decodeFileName(QByteArray::fromPercentEncoding(rest));
    }
    return paths;
}

void TMainForm::handleDroppedPaths(const QStringList &paths)
{
    WaitCursor hourglass;
    QStringList folders;
    bool skipped = false;
    bool linked = false;
    QString copiesFolder = m_copies->currentFolder();
    if (copiesFolder.isEmpty())
        copiesFolder = shared::GetCopiesDir();
    QString reportsFolder = m_reports->currentFolder();
    if (reportsFolder.isEmpty())
        reportsFolder = shared::GetReportsDir();

    for (const QString &path : paths) {
        if (isExistingFolder(path)) {
            // SwapData separates folders by "|", and the settings store keeps texts, not bytes:
            // a folder holding a "|" or a name that is not UTF-8 could only reach the editor as
            // wrong sources.
            if (path.contains(QLatin1Char('|')) || platform::holdsEscapedBytes(path))
                skipped = true;
            else
                folders << path;
            continue;
        }
        QString linkFolder;
        if (path.endsWith(QLatin1String(".sv4"), Qt::CaseInsensitive) ||
            path.endsWith(QLatin1String(".sg4"), Qt::CaseInsensitive))
            linkFolder = copiesFolder;
        else if (path.endsWith(QLatin1String(".rp4"), Qt::CaseInsensitive))
            linkFolder = reportsFolder;
        if (linkFolder.isEmpty() || !isExistingFile(path)) {
            skipped = true;
            continue;
        }
        // CreateLink gives an empty result when the link could not be made, and that path counts
        // as skipped.
        if (shared::CreateLink(path, linkFolder).isEmpty())
            skipped = true;
        else
            linked = true;
    }
    // The wait cursor is released before any message box, so the boxes show the normal cursor.
    hourglass.release();

    if (skipped)
        shared::MessageBox::warning(this, droppedFilesWarning());
    if (!folders.isEmpty()) {
        // The folders are joined with "|", which is why a folder containing "|" was skipped above.
        shared::writeSetting(shared::Setting::SwapData, folders.join(QLatin1Char('|')));
        m_launcher.newJob(copiesFolder);
    }
    if (linked) {
        rebuildCopies();
        m_reports->invalidateView();
    }
}

void TMainForm::rebuildCopies()
{
    // A message or a drop can arrive while a list is being filled (the lists pump the events):
    // the rebuild then waits for the idle step rather than starting inside the other.
    if (ConsoleState::instance().busy)
        m_copies->markForRefresh();
    else
        m_copies->updatePath(m_copies->currentFolder());
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepted only for URI lists; other drags never reach dropEvent.
    if (event->mimeData()->hasFormat(kUriList))
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(kUriList))
        return;
    event->acceptProposedAction();
    handleDroppedPaths(pathsFromUriList(event->mimeData()->data(kUriList)));
}

void TMainForm::idleWork()
{
    // Never inside a rebuild: the lists pump the events while they fill.
    if (m_inIdle || ConsoleState::instance().busy)
        return;
    // idleWork's own calls can pump events and let the timer fire again; m_inIdle stops a nested
    // run.
    m_inIdle = true;
    if (m_copies->isVisible())
        m_copies->idleWork();
    if (m_reports->isVisible() && m_reports->isInvalidated())
        m_reports->rebuildTree(m_reports->currentFolder());
    if (m_planning->isVisible() && m_planning->isStale())
        m_planning->reload();
    m_inIdle = false;
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    // Done on the first show only. m_shownOnce also tells keepOnClose that the preferences were
    // loaded.
    m_shownOnce = true;
    m_config->loadPrefs();
    m_copies->loadGroupList();
    m_copies->markForRefresh();
}

void TMainForm::keepOnClose()
{
    if (m_closedOnce)
        return;
    // Runs at most once, even if the window is closed again.
    m_closedOnce = true;
    // The timer is stopped first, so no idle step runs while the views are being saved.
    m_idleTimer->stop();
    // A handle that is no longer this process's belongs to a console started since.
    if (m_publishesHandle &&
        shared::readSetting(shared::Setting::MainWinHandle) == static_cast<int>(::getpid()))
        shared::writeSetting(shared::Setting::MainWinHandle, 0);

    ConsoleState &state = ConsoleState::instance();
    QStringList left;
    // Files that are already gone count as removed; only files whose unlink failed for another
    // reason stay in the list.
    for (const QString &file : std::as_const(state.temporaryFiles)) {
        const QByteArray native = platform::encodeFileName(file);
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            left << file;
    }
    state.temporaryFiles = left;
    platform::deleteRegisteredTempFiles();

    if (m_shownOnce) {
        // The preferences are applied only when they were loaded: a console that never showed
        // its window would write the defaults over the user's settings.
        m_config->applyPrefs();
        m_copies->saveGroupList();
    }
    // These three values are written whether or not the window was ever shown.
    shared::writeSetting(shared::Setting::GroupListHeight, m_copies->groupListHeight());
    shared::writeSetting(shared::Setting::LastGroupExecState, m_copies->afterRunChoice());
    shared::writeSetting(shared::Setting::ReportFontHeight, m_reports->reportFontHeight());
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    keepOnClose();
    // The start panel is its own window, so it is hidden here. The event is then accepted and
    // closed is emitted last.
    if (m_startForm)
        m_startForm->hide();
    event->accept();
    QMainWindow::closeEvent(event);
    Q_EMIT closed();
}

} // namespace sv::console::forms
