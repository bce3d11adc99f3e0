#pragma once

// What the copies explorer shows, without windows: which files of a folder get a panel, the
// texts of a panel, how texts are fitted to a width, the link colours, and the file operations
// behind moves, renames and launchers.

#include <QColor>
#include <QString>
#include <QStringList>

namespace sv::console {

// The two flavours of the copies explorer.
enum class CopiesFlavour
{
    Save = 0,
    Restore = 1
};

// The files of `folder` that get a panel, in display order: every file of the folder sorted by
// path, a ".sl4" link replaced by its target, files that do not exist dropped; ".sv4" files in
// both flavours (in the restore flavour only when they are not synchronisations), ".sg4" files
// in the save flavour only. Only link files and, in the restore flavour, job files are opened.
QStringList ListPanelFiles(const QString &folder, CopiesFlavour flavour);

// The texts of one panel, read from its file.
struct PanelSummary
{
    QString file;
    bool isGroup = false;
    QString title;          // file name without extension
    QString lastRun;        // `Infos`/`LastRun` as stored (jobs)
    QString description;    // job: description, owner and kind; group: "Groupe Sarvio"
    QString sources;        // `Copy`/`Source` as stored ("|" list)
    QString destination;    // `Copy`/`Destination`
    QStringList groupNames; // file names of the group's entries
};
PanelSummary ReadPanelSummary(const QString &file);

// "Description (Owner) [Sauvegarde miroir compressée]".
QString JobDescription(const QString &description, const QString &owner, int method, bool zipped);
// The sources as shown: "|" turned into ", "; "Inconnu" when empty.
QString SourcesText(const QString &sources);
// The destination as shown: "Choisi(e) à l'exécution." when empty.
QString DestinationText(const QString &destination);
// "3 copies Sarvio : " and "a.sv4, b.sv4, c.sg4." of a group.
QString GroupCountText(int count);
QString GroupNamesText(const QStringList &names);

// Text fitting. The capacity in characters of a panel `panelWidth` pixels wide whose
// description font draws the 56-character sample in `sampleWidth` pixels.
inline const QString kFitSample = QStringLiteral("abcdefghijklmnopqrstuvwxyz()[]ABCDEFGHIJKLMNOPQRSTUVWXYZ");
int FitCapacity(int panelWidth, int sampleWidth);
// The text cut to (capacity - 4) characters followed by "..." when longer than `capacity`.
QString FitText(const QString &text, int capacity);

// A colour text of the settings: "$00BBGGRR" (hexadecimal, blue first), a decimal number in the
// same order, or "clBlue"-style names. An unreadable text gives `fallback`.
QColor ColorFromText(const QString &text, const QColor &fallback);
// The hot colour of a link line: each of red, green and blue raised by its own value x 100 / 255,
// at most 255, rounded to the nearest integer (halves to even).
QColor LightenColor(const QColor &color);

// "Sarvio explore le répertoire : /sub/folder" ("dossier racine" for the copies folder).
QString ExploreStatusText(const QString &copiesDir, const QString &folder);

// What a folder link opens for one stored path: the folder before the first path variable for
// a dynamic path (empty when it does not exist), the path with its %VARIABLES% expanded
// otherwise.
QString FolderToOpen(const QString &storedPath);
// Replaces each %NAME% whose environment variable is set by its value.
QString ExpandEnvironment(const QString &text);

// A name the rename command refuses: it holds " * / : < > ? \ or |, or is blank.
bool IsRefusedFileName(const QString &name);

// Moves `source` to `target` without ever losing it: rename(2) when both are on one file system,
// else a copy through a temporary name in the target's folder, flushed to disc and renamed into
// place, after which the source is deleted. On failure the source is untouched and no partial
// target is left. An existing target is replaced only with `replace`.
[[nodiscard]] bool MoveFileSafely(const QString &source, const QString &target, bool replace,
                                  QString *error = nullptr);

// Copies `source` to `target` through a temporary name in the target's folder, flushed to disc
// and renamed into place: a failed copy leaves no partial target and never harms an existing one.
[[nodiscard]] bool CopyFileSafely(const QString &source, const QString &target, bool replace,
                                  QString *error = nullptr);

// A Desktop Entry launcher that runs `program` with `args`: each argument quoted as the Desktop
// Entry rules require, written through a temporary name (an existing launcher is replaced) and
// made executable.
QString DesktopExecLine(const QString &program, const QStringList &args);
[[nodiscard]] bool WriteDesktopLauncher(const QString &path, const QString &name, const QString &program,
                                        const QStringList &args, QString *error = nullptr);

} // namespace sv::console
