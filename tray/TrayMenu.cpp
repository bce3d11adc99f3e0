/*
 * Builds the tray icon's menu and keeps its two copies submenus in step with the copies folder.
 * Fixed entries call the TrayLauncher directly, or raise plannerRequested and quitRequested for
 * the owner. Each time the menu is about to show, rebuildCopies empties the "Sauvegarder" and
 * "Restaurer" submenus and refills them by walking the copies folder with fillFolder. A chosen
 * file goes through startFile, which checks that it still exists before handing its path to the
 * launcher. The QMenu has no parent and is deleted by the destructor.
 */
#include "TrayMenu.h"

#include "TrayLauncher.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>

namespace sv::tray {

namespace {

// A copies folder is a few levels deep; a deeper tree is a loop of mounts or a hostile folder.
constexpr int kMaxDepth = 32;

QIcon standardIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

bool hasSuffix(const QString &name, const char *suffix)
{
    return QFileInfo(name).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

} // namespace

TrayMenu::TrayMenu(TrayLauncher &launcher, QObject *parent)
    : QObject(parent), m_launcher(launcher), m_menu(new QMenu)
{
    QAction *console = m_menu->addAction(QStringLiteral("&Gestionnaire de copies"));
    connect(console, &QAction::triggered, this, [this] { m_launcher.startConsole(); });
    // The console entry is the menu's default action, which defaultAction() hands to the owner.
    m_menu->setDefaultAction(console);
    connect(m_menu->addAction(QStringLiteral("&Planificateur")), &QAction::triggered, this,
            &TrayMenu::plannerRequested);
    connect(m_menu->addAction(QStringLiteral("Paramétrer une s&auvegarde...")), &QAction::triggered, this,
            [this] { m_launcher.newJob(); });
    connect(m_menu->addAction(QStringLiteral("Créer un nouveau &groupe...")), &QAction::triggered, this,
            [this] { m_launcher.newGroup(); });
    connect(m_menu->addAction(QStringLiteral("Sauvegarder et &éteindre")), &QAction::triggered, this,
            [this] { m_launcher.runAndShutDown(); });
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Dossier &Sarvio")), &QAction::triggered, this,
            [this] { m_launcher.openUserFolder(); });
    m_menu->addSeparator();
    m_backup = m_menu->addMenu(QStringLiteral("&Sauvegarder"));
    m_restore = m_menu->addMenu(QStringLiteral("Res&taurer"));
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Site &web")), &QAction::triggered, this,
            [this] { m_launcher.openWebSite(); });
    connect(m_menu->addAction(QStringLiteral("A &propos...")), &QAction::triggered, this,
            [this] { m_launcher.about(); });
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("&Quitter")), &QAction::triggered, this,
            &TrayMenu::quitRequested);

    connect(m_menu, &QMenu::aboutToShow, this, &TrayMenu::rebuildCopies);
    // Filled once at construction too, so the submenus are enabled or disabled correctly before
    // the first opening.
    rebuildCopies();
}

TrayMenu::~TrayMenu()
{
    delete m_menu;
}

QAction *TrayMenu::defaultAction() const
{
    return m_menu->defaultAction();
}

QString TrayMenu::caption(const QString &name)
{
    // Every ampersand doubled: the caption shows the name as it is, without an underlined
    // letter. The path of an entry is kept beside its caption, never read back from it, so a
    // name holding "&&" or "*" still starts its own file.
    QString text = name;
    // "R&D" becomes "R&&D", which the menu shows as R&D.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void TrayMenu::rebuildCopies()
{
    const QString copies = shared::GetCopiesDir();
    for (QMenu *menu : {m_backup, m_restore}) {
        // Submenus of the previous opening go too (clear() only drops the menu's own actions).
        QList<QMenu *> submenus;
        // The submenus are gathered before clear(), which drops the actions that lead to them.
        for (QAction *action : menu->actions()) {
            if (QMenu *sub = action->menu())
                submenus << sub;
        }
        menu->clear();
        qDeleteAll(submenus);
        // Any subfolder counts as content even when nothing in it matches, so a copies folder with
        // one empty subfolder still enables the submenu; a folder with no subfolder and no
        // matching file disables it.
        const bool filled = fillFolder(menu, copies, menu == m_restore, 0);
        menu->menuAction()->setEnabled(filled);
    }
}

bool TrayMenu::fillFolder(QMenu *menu, const QString &folder, bool forRestore, int depth)
{
    // The copies folder is depth 0; a submenu for a folder 33 levels down is still added by its
    // parent but stays empty.
    if (depth > kMaxDepth)
        return false;
    // Subfolders come first, then files, each sorted by name without regard to case.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                                             QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    bool any = false;
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (entry.isDir()) {
            // A link to a folder may lead back up the tree: only real subfolders are walked.
            if (entry.isSymLink())
                continue;
            QMenu *sub = menu->addMenu(standardIcon(QStyle::SP_DirIcon), caption(entry.fileName()));
            fillFolder(sub, path, forRestore, depth + 1);
            any = true;
            continue;
        }
        const QString name = entry.fileName();
        const bool job = hasSuffix(name, "sv4");
        // Backup lists .sv4 jobs and .sg4 groups; Restore lists only .sv4 jobs that IsSyncJob does
        // not flag. A sync job appears under Backup only, a group under Backup only, and
        // "notes.txt" under neither.
        if (forRestore ? (!job || shared::IsSyncJob(path)) : (!job && !hasSuffix(name, "sg4")))
            continue;
        QAction *action = menu->addAction(
            standardIcon(job ? QStyle::SP_FileIcon : QStyle::SP_FileDialogListView), caption(name));
        action->setData(path);
        // The path is captured by value, so the caption is never parsed back into a file name.
        connect(action, &QAction::triggered, this, [this, path, forRestore] { startFile(path, forRestore); });
        any = true;
    }
    return any;
}

void TrayMenu::startFile(const QString &path, bool forRestore)
{
    // Entries are refreshed only when the menu opens, so the file may have been moved or deleted
    // in the meantime.
    if (!QFileInfo(path).isFile()) {
        shared::MessageBox::critical(nullptr, QStringLiteral("Impossible de lancer le fichier."));
        return;
    }
    if (forRestore)
        m_launcher.restore(path);
    else
        m_launcher.runCopy(path);
}

} // namespace sv::tray
