#pragma once

// Group files (".sg4"): several jobs run one after the other. Section `GroupFiles` lists one key
// per entry, in run order (key = full path of the job or group file, value = its selection
// flag); `GroupFilesInfo` holds the launch mode and the end action; `StaticSchdl` the static
// schedule flags, as in a job file.

#include "shared/JobFile.h"

#include <QList>
#include <QString>
#include <optional>

namespace sv::shared {

// "Mode de lancement" of a group.
enum GroupShowWin : int
{
    GroupRunWithoutMessage = 0, // "Lancer les copies sans message avant copie"
    GroupShowWindow = 1         // "Afficher une fenêtre avant de lancer les copies"
};

// What the computer does after the group; the values of `MiscOpt`/`NewState`.
enum GroupActionAfter : int
{
    GroupNothing = 0,  // "Ne rien faire"
    GroupShutdown = 1, // "Eteindre l'ordinateur"
    GroupRestart = 2,  // "Redémarrer l'ordinateur"
    GroupLogOff = 3,   // "Déconnecter l'utilisateur activé"
    GroupStandby = 4,  // "Mettre en veille"
    GroupHibernate = 5 // "Mettre en veille prolongée"
};

struct GroupEntry
{
    QString path;
    bool selected = true;
};

struct GroupFile
{
    QList<GroupEntry> entries; // in run order
    bool ShowWin = true;
    int ActionAfter = GroupNothing;
    bool OnLaunch = false;
    bool OnClose = false;

    // The values a group absent from the disc has for the given side: `ShowWin` is 1 for the
    // editor, 0 for the engine.
    explicit GroupFile(Defaults defaults = Defaults::Editor);

    // Reads the file; false (and a French text in `error`) when it does not exist.
    [[nodiscard]] bool load(const QString &path, Defaults defaults, QString *error = nullptr);

    // The entries to run: the selected ones when the confirmation window is shown (`ShowWin`),
    // all of them otherwise. Entries that are neither jobs nor groups are passed over.
    QList<GroupEntry> entriesToRun() const;
};

// Replaces the file's content by the group: `GroupFiles` with each entry and its flag,
// `GroupFilesInfo`/`ShowWin` and `ActionAfter`, `StaticSchdl`/`OnLaunch` and `OnClose`.
// Without `actionAfter` (the engine's confirmation window, which offers no end action) the
// group's existing `ActionAfter` is written back unchanged. The old file stays in place until
// the new one is complete.
[[nodiscard]] bool WriteGroupFile(const QString &path, const QList<GroupEntry> &entries, bool showWin,
                                  bool onLaunch, bool onClose, std::optional<int> actionAfter,
                                  QString *error = nullptr);
// The same from a loaded group.
[[nodiscard]] bool WriteGroupFile(const QString &path, const GroupFile &group, QString *error = nullptr);

// Extensions compared without regard to case.
bool IsJobFilePath(const QString &path);   // ".SV4"
bool IsGroupFilePath(const QString &path); // ".SG4"
bool IsLinkFilePath(const QString &path);  // ".SL4"

} // namespace sv::shared
