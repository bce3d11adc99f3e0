#pragma once

#include "engine/core/CopyHooks.h"
#include "engine/core/StoragePhases.h"
#include "engine/restore/RestoreListing.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace sv::engine {

class EngineUi;
struct TDuvarelRec;

// The restore information written beside a backup: the restore settings file (".RG4", INI text,
// section `SvRestore`) and the restore listing (".RL4", one line per backed-up file), plus the
// wizard's own ".svp" (saved choices) and ".cache" (saved individual selection), and the engine
// copy "sv" that lets a backup medium restore itself.
//
// Paths. Files written here hold native paths ("/home/me/Docs/"), with "/" in the offsets, so an
// offset is also the file's ZIP entry name. Files made by the Windows version hold Windows paths
// ("C:\Data\Docs\", "\\server\share\"); readers map a drive path through the drive-letter table
// (platform/DriveLetters.h) and turn every "\" into "/". A Windows path whose letter is not mapped
// stays relative-looking ("E:/..."): the restore never writes to such a place unless the folder
// map sends its root to a real folder.
//
// Encoding. Listing lines carry the bytes of the names: UTF-8 where the names are UTF-8, the raw
// bytes of a name that is not (RestoreListing.h tells how a file is read back). A file whose name
// holds a line break is never listed: its backup is kept, and the run reports that it must be
// restored by hand.

inline const QString kRestoreSection = QStringLiteral("SvRestore");
// `EncryptionMethod` of a backup made with the strong file encryption (0: the original cipher).
inline constexpr int kStrongEncryptionMethod = 3;
inline const QString kDefaultArchiveName = QStringLiteral("Sauvegarde.zip");
inline const QString kDefaultRegistryFileName = QStringLiteral("Registry.reg");
// The engine copy written beside a backup (CopySVLoader).
inline const QString kEngineCopyName = QStringLiteral("sv");

enum class RestoreFileKind
{
    Settings, // ".RG4"
    Listing,  // ".RL4"
};

// Folder (a trailing separator is added when missing) + job file name without extension, passed
// through the path-variable expansion, + ".RG4" or ".RL4".
QString RestoreFileName(RestoreFileKind kind, const QString &jobFile, const QString &folder,
                        const TDuvarelRec *rec = nullptr);
// A path with its extension replaced (".svp", ".cache", ".RL4"...).
QString ChangeFileExt(const QString &path, const QString &extension);

// Deletes the five files of one version: RG4, RL4, .cache, .svp and the engine copy. Nothing when
// the folder does not exist. Returns the number of files deleted.
int RestoreInfoDelete(const QString &folder, const QString &jobFile);

// A path as stored in restore information or a job file, made usable here: a Windows drive path
// goes through the drive-letter table, every "\" becomes "/"; a native path is returned as is.
// The map caches the letters it looked up (a listing may repeat the same root a million times).
class StoredPathMap
{
public:
    QString map(const QString &stored);
    static bool isWindowsPath(const QString &path);

private:
    QHash<QChar, QString> m_letters;
};

// One parsed listing line.
struct ListingLine
{
    bool valid = false;
    QString root;      // with trailing "/": the folder the offset is relative to
    QString file;      // the source file's full path when it was backed up
    QString offset;    // relative to `root`, "/" separators
    QString zipOffset; // the offset as read (relative to the root's parent): the ZIP entry name
};

// Splits a listing line "root|file->offset". The ZIP offset is the offset as read; unless the
// root is a share root (\\server\share), the root then becomes its parent followed by the
// offset's first component and the offset loses that component. Windows paths are mapped (see
// above) when `paths` is given, else only their separators change.
ListingLine ParseListingLine(const QString &line, StoredPathMap *paths = nullptr);

// The listing line of a file backed up from `root` (the source root being walked): root with a
// trailing separator, "|", the file, "->", the offset from the root's parent (from the root
// itself for a share root). Empty when the file does not lie under the root.
QString MakeListingLine(const QString &root, const QString &file);

// The same lines for the files of one root, in their listing bytes (the names' own bytes) with one
// conversion per file: what the lines of a root share is worked out once, and only the part of a
// path below the root is converted. Empty for a file whose path holds a line break: no listing
// line can carry it.
class ListingLineMaker
{
public:
    explicit ListingLineMaker(const QString &root);
    const QString &root() const { return m_root; }
    QByteArray line(const QString &file) const;
    // The same line in the maker's own buffer, which the next call reuses: a run enters its
    // files one by one, without a line allocated for each.
    QByteArrayView lineView(const QString &file);

private:
    bool build(const QString &file, QByteArray &out) const;

    QString m_root;
    QString m_rootWithSep;
    QByteArray m_prefix;       // "root/|" in listing bytes
    QByteArray m_rootBytes;    // "root/" in listing bytes
    qsizetype m_baseBytes = 0; // byte length of the part of a path the offset leaves out
    bool m_rootBreaksLines = false;
    QByteArray m_buffer;
};

// True when `offset` may be joined to a target folder: relative, no ".." or "." component, no
// empty name. Listing lines and archive entries that fail are never restored.
bool IsSafeOffset(const QString &offset);

// What the restore information keeps during one run.
struct RestoreInfoState
{
    bool active = false;
    QString settingsPath;     // the RG4
    QString listingPath;      // the RL4
    QString tempSettingsPath; // the RG4 being built
    RestoreListing listing;
    // Source roots of the run and the listing-line prefix of each, kept for enterFile().
    QString rootsOf;
    QStringList roots;
    // The lines of the root whose files come now (they come folder by folder).
    std::optional<ListingLineMaker> lines;
};

// Hooks of the end of the run (where the stand-alone restorer comes from).
struct RestoreInfoEnv
{
    // The restorer bundle copied beside the backup with its launcher "sv" (RestorerCopy.h);
    // default: the running engine's (RunningRestorerBundle).
    QString restorerBundle;
};

// At run start (after the trace "Initialisation du module de restauration"): smart relink of a
// renamed job, the RG4 written into a temporary file, the listing created (a standard backup
// starts from its previous RL4, so its listing accumulates every file ever backed up).
void RestoreInfoBegin(TDuvarelRec &rec, RestoreInfoState &state);
// A file that the backup now holds, walked from `root`. An error text (for the report) when the
// file cannot be listed: its name holds a line break, so it must be restored by hand.
[[nodiscard]] QString RestoreInfoAddFile(const TDuvarelRec &rec, RestoreInfoState &state, const QString &root,
                                         const QString &file);
// A file entered earlier that the backup does not hold after all: its line leaves the listing.
void RestoreInfoForgetFile(const TDuvarelRec &rec, RestoreInfoState &state, const QString &root,
                           const QString &file);

// The report line of a backed-up file that the listing cannot hold.
QString UnlistedFileText(const QString &file);
// At the end of the copy run (after the trace "Déchargement du module de restauration"): the RG4
// and the RL4 replace the previous ones (each through a temporary name), or both are deleted when
// no file was listed; nothing is written for a cancelled run. Errors never fail the run: the
// stand-alone restorer that could not be written comes back as a warning for the report.
QStringList RestoreInfoEnd(TDuvarelRec &rec, RestoreInfoState &state, EngineUi &ui,
                           const RestoreInfoEnv &env = {});

// Smart relink: when the job file was renamed since its last run, the files of the old name in
// `folder` ("A.*") take the new name ("B.*"). Records the current name in `SmartRelink` once
// every file has it. Returns an error text, empty on success.
[[nodiscard]] QString SmartRelinkRestoreFiles(const QString &jobFile, const QString &folder);

// The copy run's restore-information sink: finds the source root of each file the copy engine
// enters and records it.
class RestoreInfoRecorder final : public RestoreInfoSink
{
public:
    explicit RestoreInfoRecorder(EngineUi &ui, RestoreInfoEnv env = {});
    void begin(TDuvarelRec &rec) { RestoreInfoBegin(rec, m_state); }
    QString enterFile(const TDuvarelRec &rec, const QString &source, const QString &target) override;
    void forgetFile(const TDuvarelRec &rec, const QString &source) override;
    void close(TDuvarelRec &rec, ReportSink &report) override;
    RestoreInfoState &state() { return m_state; }

private:
    const QString *rootOf(const TDuvarelRec &rec, const QString &source);

    EngineUi &m_ui;
    RestoreInfoEnv m_env;
    RestoreInfoState m_state;
};

// The run's restore-information phase: prepare() begins the restore information and returns the
// recorder that the copy engine feeds.
class RestoreInfoRunPhase final : public RestoreInfoPhase
{
public:
    explicit RestoreInfoRunPhase(EngineUi *ui = nullptr) : m_ui(ui) {}
    bool available() const override { return true; }
    RestoreInfoSink *prepare(TDuvarelRec &rec) override;

private:
    EngineUi *m_ui;
    std::unique_ptr<RestoreInfoRecorder> m_recorder;
};

// Installs the restore-information phase into a run's phases.
void InstallRestoreInfoPhase(StoragePhases &phases);

// Hooks of RestoreVersions.
struct RestoreVersionsHooks
{
    // Makes sure the job's network or FTP destination is reachable (may ask the user).
    std::function<void(TDuvarelRec &rec)> mountDestination;
};

// The RG4 paths of every existing version of a job: for a dynamic destination, one per folder of
// the job's `CopyList`; otherwise the one of its destination. Paths whose file is missing are
// dropped.
QStringList RestoreVersions(const QString &jobFile, const RestoreVersionsHooks &hooks = {});

} // namespace sv::engine
