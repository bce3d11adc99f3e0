#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLockFile;
class QProcess;
class QTemporaryFile;

namespace sv::burner {

// Settings of the disc writer (Config key).
// The device written to: a drive ("/dev/sr0") or an image file ("/home/me/sauvegarde.iso").
// Empty: the first optical drive this user may write to.
inline const QString kBurnerDeviceSetting = QStringLiteral("BurnerDevice");
// The writing program; "xorriso" from PATH unless a path is given.
inline const QString kBurnerProgramSetting = QStringLiteral("BurnerProgram");
inline const QString kDefaultBurnerProgram = QStringLiteral("xorriso");

// Texts of the burner.
inline const QString kNoBurnerApi =
    QStringLiteral("[Erreur] : Aucune API de gravure compatible avec Windows XP n'ont été trouvées.");
inline const QString kNoBurnerFound = QStringLiteral("[Erreur] : Aucun graveur n'a été êtes détecté.");
inline const QString kBurnFailed = QStringLiteral("[Erreur] : La gravure du disque a échoué.");
inline const QString kBurnBusy =
    QStringLiteral("[Erreur] : Une gravure de la zone de gravure est déjà en cours.");

// The disc burner shared by svkernel and discstart: the staging folder where a backup waits to
// be written, whether anything can write it, and the writing itself through xorriso.
//
// The staging folder is the suite's burn area ($XDG_DATA_HOME/Sarvio/Burn), created when
// missing. The component is equipped when the BurnerDevice setting names an image file whose
// folder exists, or a drive (named or found) this user may write to, and the writing program is
// installed. Writing an image goes to a temporary file beside it that replaces the image only
// once it is complete; writing a drive adds a session to the disc (nothing on the disc is
// blanked). While it writes, the component holds a lock beside the staging folder, so that
// another process (a second run filling the same area) sees the area as busy.
//
// UI-free: the owner shows what it likes of `burnDone`.
class TStxCDBurner final : public QObject
{
    Q_OBJECT
public:
    explicit TStxCDBurner(QObject *parent = nullptr);
    ~TStxCDBurner() override;
    TStxCDBurner(const TStxCDBurner &) = delete;
    TStxCDBurner &operator=(const TStxCDBurner &) = delete;

    // The staging folder with a trailing "/"; empty when it does not exist and cannot be made.
    QString stagingFolder() const { return m_stagingFolder; }
    // A writer is there (see above).
    bool equipped() const { return m_equipped; }
    // The device written to (drive or image file) when equipped, else empty.
    QString burnerDrive() const { return m_equipped ? m_device : QString(); }
    bool writesImageFile() const { return m_imageFile; }
    // This component is writing, or another process is writing the staging area.
    bool burning() const;
    // This component is writing.
    bool isWriting() const { return m_burning; }
    QString lastError() const { return m_lastError; }
    // The writer's messages of the last burn (xorriso's output).
    QString writerOutput() const { return m_output; }

    // Writes the staging folder under the title. `burnDone` follows: 0 when the writing
    // completed, 1 when the writer failed (lastError tells why); -1 when nothing could start (not
    // equipped, already writing, no staging folder: emitted before this returns; the writing
    // program would not start: emitted when the process reports it).
    void startBurn(const QString &title);

    // Deletes every entry of the staging folder (the folder stays). Symbolic links are removed,
    // never followed. False when something could not be removed.
    [[nodiscard]] bool clearStagingArea(QString *error = nullptr) const;
    [[nodiscard]] static bool clearFolder(const QString &folder, QString *error = nullptr);

    // The volume id written for a title: at most 32 bytes of UTF-8, cut between characters.
    static QString volumeId(const QString &title);
    // The writer's arguments for a device (a drive, or "stdio:" and a file for an image).
    static QStringList writerArguments(const QString &outputDevice, bool imageFile, const QString &title,
                                       const QString &stagingFolder);
    // The lock that marks a writing of the staging folder in progress.
    static QString lockFilePath(const QString &stagingFolder);

signals:
    void burnDone(int result);

private:
    void detect();
    void handleWriterFinished(int exitCode, bool crashed);
    void finishBurn(int result, const QString &error);

    QString m_stagingFolder;
    QString m_device;
    QString m_program;
    bool m_imageFile = false;
    bool m_equipped = false;
    bool m_burning = false;
    QString m_lastError;
    QString m_output;
    QProcess *m_process = nullptr;
    std::unique_ptr<QTemporaryFile> m_partImage;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace sv::burner
