#pragma once

#include "ZipArchive.h"
#include "engine/core/CopyHooks.h"
#include "engine/core/StoragePhases.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace sv::engine {

class EngineUi;
class ReportSink;
struct TCopyFileProc;
struct TDuvarelRec;

// Texts of the ZIP phase.
extern const QString kZipInvalidArchiveWarning; // OK/Cancel: rebuild an unreadable archive
extern const QString kZipDiskFullMessage;       // the target is full while the archive is saved
extern const QString kZipSavingLabel;           // save window, while saving
extern const QString kZipMovingLabel;           // save window, while the archive is put in place
extern const QString kZipSourceOpenMessage;     // per-file error when a source cannot be opened
extern const QString kZipWrongKey;              // an encrypted archive this job's password cannot read
extern const QString kZipWasPlain;              // an archive found plain although the job encrypts

// The encryption of a whole archive, served by the file encryption module. Every transformation
// leaves its target either untouched or completely transformed.
class ArchiveCipher
{
public:
    virtual ~ArchiveCipher() = default;
    // An error text, empty for success. A cancellation of the run is an error that leaves the
    // file as it was.
    [[nodiscard]] virtual QString cryptFileInPlace(const QString &path, TDuvarelRec &rec, bool encrypt) = 0;
    // Transforms `from` into `to` without touching `from`; `to` is replaced only by the complete
    // result (written beside it under a temporary name, then renamed). The base class copies
    // `from` to such a name, transforms the copy in place and renames it.
    [[nodiscard]] virtual QString cryptFile(const QString &from, const QString &to, TDuvarelRec &rec,
                                            bool encrypt);
    // The password dialog in its ZIP wording, for an entry that needs a password the job does not
    // give; false when cancelled.
    virtual bool askZipPassword(QString &password)
    {
        (void)password;
        return false;
    }
};

// The job's ZIP archive for one copy run: opened (or created) before the sources are walked,
// asked what it holds, given the files the copy engine selects, cleaned of obsolete entries in
// mirror mode, and saved, encrypted and put in its place at the end.
//
// Entry names: the source file's path without the base of its source root. The base is the
// parent folder of the root, so entries start with the root's own name (/home/me/Docs gives
// Docs/Letters/a.txt); a root that is a network share itself (//server/share, or \\server\share
// as Windows writes it) is its own base. Paths are taken as they are: on Linux a backslash is an
// ordinary character of a file name, and names are compared with their case, as the files are.
//
// Files are queued when they are added and compressed when the archive is saved (at the end, or
// after every file with real-time compression), straight from disk. Whatever happens, the
// archive on disk is either the previous one or the complete new one:
// - the save writes a temporary file beside the archive and renames it (libzip), so a failed or
//   cancelled save, or a cancelled run, leaves the previous archive as it was;
// - an unreadable archive that the user lets rebuild is replaced by the new one when it is saved,
//   not deleted first;
// - a file that can no longer be read when the archive is saved (deleted or locked since it was
//   added) is taken out of the save and counted as an error instead of failing the whole archive;
// - an encrypted archive is never transformed where it lies: the run decrypts it into a private
//   work folder (mode 0700, a hidden ".svzip-<pid>-..." folder in the job's working folder),
//   works on that copy, and at the end encrypts the saved copy into a temporary name beside the
//   archive that is renamed over it. The archive is thus always the previous encrypted one or the
//   complete new encrypted one, whenever the run stops (a kill included); the plain copy is
//   deleted however the run ends, and what a killed run left is deleted by the next one;
// - an archive that the job's password cannot decrypt is never "decrypted" into garbage: when it
//   is a plain archive it is read as it is (and saved encrypted); otherwise it was encrypted with
//   another password or is damaged, and it is rebuilt only when the user says so in the warning
//   (AutoRegenerate, where nobody is asked, stops the run and leaves it alone);
// - when the archive cannot be saved or put in place, the restore information of the run is not
//   written, so the listing never names files that the archive does not hold.
class ZipOps final : public ArchiveHooks
{
public:
    ZipOps(TDuvarelRec &rec, EngineUi &ui, ReportSink *report = nullptr, ArchiveCipher *cipher = nullptr);
    ~ZipOps() override;
    ZipOps(const ZipOps &) = delete;
    ZipOps &operator=(const ZipOps &) = delete;

    // Where the report and trace lines of the archive go (obsolete entries, files lost at the
    // save, a failed save).
    void setReportSink(ReportSink *report) { m_report = report; }
    void setCipher(ArchiveCipher *cipher) { m_cipher = cipher; }

    // --- what the copy engine calls ---------------------------------------------------------

    // ZipOpenArchive: an error text when the archive cannot be used (the run ends with ZipOpenFailed).
    QString open(TDuvarelRec &rec) override;
    // ZipSetSourceBase.
    void announceSource(const QString &source) override;
    // ZipEntryIndex and ZipEntryInfo of the source file's entry.
    bool findEntry(const QString &source, qint64 *size, qint64 *mtimeSec) override;
    // ZipEntrySameContent, with the analysis window when the run shows its windows.
    bool entryIdentical(const QString &source) override;
    // ZipAddFile: queues the file (replacing its entry). A file that cannot be opened fills the
    // error fields of `state` (error code: errno) and returns false, so the engine's retries and
    // error prompt apply. With real-time compression the archive is saved here, and a failed save
    // is the file's error too (a cancelled one marks it skipped).
    bool addFile(const QString &source, TCopyFileProc &state) override;
    // Real-time compression happens inside addFile: nothing is left to do here.
    void compressNow() override {}
    // ZipRemoveObsolete.
    void removeObsoleteEntries(const QString &sourceFolder, const ConfirmRemoval &confirm) override;
    // ZipCloseArchive: false when the run was cancelled or the archive could not be saved or put
    // in place (closeError() then tells why).
    bool close() override;
    QString archiveName() const override { return m_archiveName; }
    // Files taken out of the save are taken out of the restore information too.
    void setRestoreInfo(RestoreInfoSink *restoreInfo) override { m_restoreInfo = restoreInfo; }

    // --- the archive's own operations ---------------------------------------------------------

    QString entryName(const QString &path) const;
    // -1 when absent.
    qint64 entryIndex(const QString &name) const;
    // Uncompressed size and time (0 when the DOS time cannot be converted); false for -1.
    bool entryInfo(qint64 index, qint64 *size, qint64 *mtimeSec) const;
    // Content comparison by MD5 digests; false when the entry is absent, differs, or either side
    // cannot be read.
    bool entrySameContent(const QString &source, const QString &name, bool showWindow);

    // ArchivePath: where the archive is built (the target folder, or the working folder).
    QString archivePath() const { return m_archivePath; }
    // The file the run reads and saves: ArchivePath, or the plain copy in the private work folder
    // of an encrypting job (empty before open() and after close()).
    QString workPath() const { return m_workPath; }
    // Why close() failed when it was not a cancellation; empty otherwise.
    QString closeError() const override { return m_closeError; }

    // The archive's file name: ZFileName, "Sauvegarde.zip" when it is blank.
    static QString archiveNameOf(const TDuvarelRec &rec);
    // ArchivePath of the job.
    static QString archivePathOf(const TDuvarelRec &rec);
    // The part of a path that entry names leave out, with its trailing "/".
    static QString sourceBase(const QString &root);

private:
    struct Pending
    {
        QString source;
        qint64 index = -1;
        qint64 size = 0;
        qint64 mtimeSec = 0;
    };

    void report(const QString &text, ReportLineKind kind);
    void trace(const QString &text, TraceKind kind);
    QString targetText(const QString &source) const;
    QString openArchive(ZipArchive::OpenMode mode);
    bool checkPendingFiles();
    void dropPending(const Pending &p);
    void forgetPending(qint64 index);
    ZipArchive::SaveResult saveArchive(class ZipSaveWindow *window, bool realTime);
    QString openEncrypted(bool *wrongKey);
    QString makePrivateFolder();
    void removePrivateFolder();
    void failed(const QString &error);
    QString copyToDestination();
    QString writePassword() const;
    // The password and cipher of the entries this run writes.
    ZipArchive::Protection protection() const;
    void encryptOlderEntries();

    TDuvarelRec &m_rec;
    EngineUi &m_ui;
    ReportSink *m_report = nullptr;
    ArchiveCipher *m_cipher = nullptr;
    RestoreInfoSink *m_restoreInfo = nullptr;
    ZipArchive m_zip;
    QString m_archiveName;
    QString m_archivePath;
    QString m_base;
    QString m_closeError;
    QString m_workPath;
    QString m_privateFolder; // holds the plain copy of an encrypted archive
    std::vector<Pending> m_pending;
    QHash<qint64, size_t> m_pendingByIndex;
};

// The archive phase of the run: one ZipOps per run. Without a cipher of its own it encrypts
// through the file encryption module (CryptArchiveCipher).
class ZipArchivePhase : public ArchivePhase
{
public:
    ZipArchivePhase();
    ~ZipArchivePhase() override;

    bool available() const override { return true; }
    ArchiveHooks *archive(TDuvarelRec &rec, ReportSink *report) override;

    void setReportSink(ReportSink *report) { m_report = report; }
    void setCipher(ArchiveCipher *cipher) { m_cipher = cipher; }
    // The archive of the current run, null before archive() was called.
    ZipOps *current() const { return m_ops.get(); }
    // Ends the archive of the run (the run's record may go after this).
    void release() override { m_ops.reset(); }

private:
    ReportSink *m_report = nullptr;
    ArchiveCipher *m_cipher = nullptr;
    std::unique_ptr<ArchiveCipher> m_defaultCipher;
    std::unique_ptr<ZipOps> m_ops;
};

} // namespace sv::engine
