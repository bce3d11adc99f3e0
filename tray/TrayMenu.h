#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace sv::tray {

class TrayLauncher;

// The icon's menu. "&Sauvegarder" and "Res&taurer" are rebuilt from the copies folder each time
// the menu opens, so a job saved a moment ago is there.
class TrayMenu : public QObject
{
    Q_OBJECT

public:
    explicit TrayMenu(TrayLauncher &launcher, QObject *parent = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu; }
    QMenu *backupMenu() const { return m_backup; }
    QMenu *restoreMenu() const { return m_restore; }
    QAction *defaultAction() const;

    // Rebuilds the two submenus from the copies folder (done by the menu when it opens).
    void rebuildCopies();

    // A folder name or file name as a menu caption: its ampersands show as ampersands.
    static QString caption(const QString &name);

Q_SIGNALS:
    void plannerRequested();
    void quitRequested();

private:
    // Fills `menu` with the folder's subfolders (as submenus) and its files that `wanted`
    // accepts; returns whether anything was added.
    bool fillFolder(QMenu *menu, const QString &folder, bool forRestore, int depth);
    void startFile(const QString &path, bool forRestore);

    TrayLauncher &m_launcher;
    QMenu *m_menu;
    QMenu *m_backup;
    QMenu *m_restore;
};

} // namespace sv::tray
