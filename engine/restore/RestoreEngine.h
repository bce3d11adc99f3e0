#pragma once

#include "RestoreInfo.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/FileAttributes.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace sv::engine {

// Told before anything is restored: the archive's password is wrong, or its entries use a cipher
// this system's libzip cannot read.
extern const QString kZipWrongPassword;
extern const QString kZipCipherUnreadable;

class ZipArchive;
class CryptUi;

// One restore: what the wizard read from the version's restore settings file and chose on its
// pages.
struct TRestoreToken
{
    QString settingsPath; // the version's .RG4
    QString listingPath;  // `ListFile`, or the saved individual selection
    bool compressed = false;
    bool zipProtected = false;
    QString archiveName = kDefaultArchiveName; // during the restore: the archive actually opened
    bool encrypted = false;
    QString passwordHash;
    quint8 encryptionMethod = 0; // 0: the original cipher, kStrongEncryptionMethod: the strong one
    QString passwordVerifier;    // the strong method's Argon2id verifier (`PasswordVerifier`)
    QString backupFolder;        // `Destination`, no trailing separator
    QString sources;             // `Sources`, no trailing separator
    quint8 restoreMode = 0;      // 0 all, 1 only if the original exists, 2 only if it does not
    quint8 constraint = 0;       // 0 none, 1 different, 2 original newer, 3 backed-up copy newer
    bool keepAttributes = true;
    bool overwriteReadOnly = true;
    bool messageIfCantRestore = true;
    bool messageIfMissing = true;
    bool restoreRegistry = false; // `SaveRegistry`
    QString registryFileName = kDefaultRegistryFileName;
    bool registryChosen = false; // the wizard's "Restaurer le registre" box
};

// Fills the token's file fields from a restore settings file (the choices keep their values).
// Stored Windows paths are mapped (drive letters). When the recorded backup folder no longer
// exists but the settings file lies in a folder, that folder is taken: a backup medium mounted
// somewhere else still restores. False when the file cannot be read.
bool ReadRestoreToken(const QString &settingsPath, TRestoreToken &token);

// Original source roots and the folders they are restored to. A root without an entry is restored
// to itself. Roots and targets are kept with a trailing "/".
class TRestoreFolderMap
{
public:
    void add(const QString &root, const QString &target);
    // The target of a root, `root` itself when none; exact match first, then without regard to
    // case (roots recorded by the Windows version).
    QString targetFor(const QString &root) const;
    bool isEmpty() const { return m_exact.isEmpty(); }

private:
    QHash<QString, QString> m_exact;
    QHash<QString, QString> m_folded;
};

enum RestoreDecision : int
{
    RestoreCantRestore = 0,
    RestoreSkip = 1,
    RestoreDoIt = 2,
    RestoreStopAll = 3,
};

struct TRestoreResult
{
    int restored = 0;
    int skipped = 0;
    int failed = 0;
    QStringList failedFiles; // offsets from the listing
    QStringList notes;       // why files were refused or could not be written (report lines)
    bool cancelled = false;
    bool success = false;
};

// The restore progress window ("Sarvio - Restauration"). The base class shows nothing; its
// Cancel flag is set by requestCancel().
class RestoreProgress
{
public:
    virtual ~RestoreProgress() = default;
    virtual void setTotalPercent(int percent) { (void)percent; }
    virtual void setFilePercent(int percent) { (void)percent; }
    virtual void setCounterText(const QString &text) { (void)text; }
    // A line of the list: date and time, state text, icon by decision.
    virtual void addLine(const QDateTime &when, const QString &text, int decision)
    {
        (void)when, (void)text, (void)decision;
    }
    // False for a window that shows no text: the restore then does not build its lines.
    virtual bool showsText() const { return true; }
    bool cancelRequested() const { return m_cancel; }
    void requestCancel() { m_cancel = true; }

protected:
    bool m_cancel = false;
};

// Answers of abortRetryIgnore(): DialogAbort, DialogRetry or DialogIgnore.
// The windows of a restore. The base class has no screen: boxes go to the engine's EngineUi
// (whose console form answers with the answer that changes nothing), Abort/Retry/Ignore questions
// take `unattended`, no password can be typed (the restore of encrypted data is then cancelled).
class RestoreUi
{
public:
    explicit RestoreUi(EngineUi *engine = nullptr, CryptUi *crypt = nullptr);
    virtual ~RestoreUi();

    EngineUi &engine() const;
    CryptUi &crypt() const;

    virtual MsgAnswer messageBox(const QString &text, MsgIcon icon, MsgButtons buttons);
    // Error box with Abort, Retry and Ignore (warning icon for `warning`).
    virtual int abortRetryIgnore(const QString &text, bool warning, int unattended);
    // The password dialog (wording 0 files, 1 ZIP archive): true with the password confirmed.
    virtual bool askPassword(QString *password, int wording);
    virtual std::unique_ptr<RestoreProgress> progressWindow();
    virtual void showWait(WaitKind kind) { engine().showWait(kind); }
    virtual void hideWait() { engine().hideWait(); }
    virtual QString openFileDialog(const QString &title, const QString &filter);
    // Information messages to the tray program.
    virtual void trayMessage(const QString &text);
    // The second the last lines stay on screen before the progress window goes.
    virtual void finalPause();

private:
    EngineUi *m_engine;
    CryptUi *m_crypt;
};

// The restore engine: puts the files of one backup version back from a plain copy tree or from
// the job's ZIP archive, with or without the job's encryption, optionally after importing the
// saved registry extract.
//
// A restore never writes outside the chosen target folders:
// - a listing line is restored only below the folder that the folder map sends one of the
//   backup's sources to (a source without an entry goes back to itself); a line whose root is no
//   source, whose offset is absolute or holds a "." or ".." component or an empty name, or whose
//   target folder is not an absolute path, is counted as a file that could not be restored, with
//   the reason in the report's notes;
// - below the target folder every folder is opened (or made) by openat() from its parent without
//   following links: a link where a folder must be is an error of that file, never followed. The
//   same chain of open folders reaches paths of any length, and the names are written as the
//   system's bytes, whatever they are.
// Every restored file is written under a short hidden temporary name beside its target (so a
// name of 255 bytes still restores), decrypted on its way and given its attributes and times
// there, and renamed over the target only when complete: a cancel or an error in the middle of a
// file leaves the former file as it was, and a link in the target's place is replaced, not
// followed. The backup itself is only read; an encrypted archive is decrypted into a temporary
// copy that is deleted in every case.
class RestoreEngine
{
public:
    explicit RestoreEngine(RestoreUi &ui);
    ~RestoreEngine();
    RestoreEngine(const RestoreEngine &) = delete;
    RestoreEngine &operator=(const RestoreEngine &) = delete;

    // The whole restore; the success flag (no file failed, not cancelled) is in `result`, and
    // returned.
    bool restoreRun(TRestoreToken &token, const TRestoreFolderMap &folders, TRestoreResult &result);

    // What to do with one file: RestoreCantRestore, RestoreSkip, RestoreDoIt or RestoreStopAll.
    // `entry` is the ZIP entry name of a compressed backup, the offset otherwise.
    int restoreDecide(const QString &entry, const QString &backedUp, const QString &target,
                      const TRestoreToken &token);
    // Copies the backed-up file to the target through a temporary name. The target gets the
    // backed-up file's times, and its permissions with `keepMode`. The target's folder is taken
    // as the path names it.
    bool restoreCopyFile(const QString &backedUp, const QString &target, bool keepMode = false);
    // Extracts the entry of the open archive to `target` through a temporary name.
    bool restoreExtract(const QString &target, const QString &entry);
    // Imports the registry extract saved beside the settings file (or one chosen by the user).
    bool restoreRegistry(const TRestoreToken &token);

    // The record of the decryption (encryption on, the backup's method, the password typed).
    TDuvarelRec &record() { return m_rec; }
    ZipArchive *archive() const { return m_archive.get(); }
    // The archive to open: set by restoreRun; tests may open one themselves.
    bool openArchive(const QString &path, const QString &zipPassword, QString *error = nullptr);

    // Called before each block of a restored file is written; false makes that write fail as a
    // failing disc would. Empty in a real restore: tests use it to break a file mid-way.
    // Called from the workers' threads too: it must be safe to call from any thread.
    std::function<bool(const QString &target, qint64 offset)> writeFault;

    // The threads that write the data of decided files while this thread walks the listing:
    // -1 picks as many as the machine has processors (at most four), 0 writes every file on this
    // thread, one after the other. Plain copies that are not encrypted and archive entries that
    // are neither encrypted nor larger than kZipInflateLimit go to the workers; every other file
    // is written here once the files before it are done.
    int workerCount = -1;

private:
    struct RunState;
    struct ListingRun;
    struct PendingLine;
    struct Pipeline;
    // The phases of restoreRun. Opening: the archive (decrypted into a temporary copy when
    // encrypted), the passwords, the registry extract; false when the run goes straight to its end.
    bool openRun(TRestoreToken &token, RunState &run);
    // Restores one line of the listing; false when the restore stops there (cancelled).
    bool restoreLine(const QString &rawLine, ListingRun &run, TRestoreResult &result);
    // Counts, reports and shows a line whose file was decided (and possibly written by a worker),
    // running the error prompt and the retries as the line asks; false when the restore stops
    // there.
    bool finishLine(PendingLine &line, ListingRun &run, TRestoreResult &result);
    // Hands a decided file to the workers; false when it must be written on this thread.
    bool startTask(PendingLine &line, ListingRun &run);
    // Finishes the lines waiting at the head of the queue: all of them with `all`, else those
    // whose file is written, and more while the queue is full. False once the restore stops.
    bool finishPending(bool all);
    // A box asked while the listing is walked: the lines before it are finished first, so boxes,
    // prompts and lines come in listing order. A restore stopped meanwhile shows no box (No).
    MsgAnswer askInOrder(const QString &text, MsgIcon icon, MsgButtons buttons);
    // Deletes the temporary archive, tells the tray and fills the result's flags; returns the
    // success flag.
    bool finishRun(RunState &run, TRestoreResult &result);
    bool askAndCheckPassword(const TRestoreToken &token);
    bool stopRequested() const;
    // The same three with the target named by its folder, open as `dirFd` (-1: the folder does
    // not exist), and its name in the system's bytes; `target` names it in texts.
    // `backupFd`, when given, receives the backed-up file of a plain copy to restore, open at its
    // start (-1 when it was not opened).
    int decideAt(const QString &entry, const QString &backedUp, int dirFd, const QByteArray &name,
                 const QString &target, const TRestoreToken &token, int *backupFd = nullptr);
    // With `decrypt`, a failed decryption puts its French text in `why`.
    bool copyInto(int dirFd, const QByteArray &name, const QString &target, const QString &backedUp,
                  bool keepMode, bool decrypt, QString *why = nullptr);
    bool extractInto(int dirFd, const QByteArray &name, const QString &target, const QString &entry);
    void progressLine(int decision, const QString &target);

    RestoreUi &m_ui;
    TDuvarelRec m_rec;
    std::unique_ptr<ZipArchive> m_archive;
    std::unique_ptr<RestoreProgress> m_progress;
    std::unique_ptr<Pipeline> m_pipeline; // during a run's walk of the listing
};

// The restore report's success rate: 100 − ⌊failed × 100 / (failed + skipped + restored)⌋, and 100
// when nothing failed.
int RestoreSuccessRate(const TRestoreResult &result);
// The memo of the report window "Bilan de la restauration".
QString RestoreReportText(const TRestoreResult &result);

} // namespace sv::engine
