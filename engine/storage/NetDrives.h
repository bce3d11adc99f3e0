#pragma once

#include "engine/core/StoragePhases.h"
#include "shared/FastReg.h"

#include <QChar>
#include <QString>

namespace sv::engine {

class EngineUi;
struct TDuvarelRec;

// Network drives: a job's source or target may lie on a share (\\server\share) that is mapped to
// a drive letter for the run. The share is mounted by the command of the setting NetMountCmd
// ("gio mount" by default) with the share's address (smb://server/share) as its last argument;
// the mounted folder is then found in the desktop's mount folders (platform::gvfsMountFolders(),
// the entry "smb-share:server=...,share=..."), else where GIO says the share shows, and the
// letter maps to it in the drive table. The command's prompts are answered on its standard
// input: the session's user name for the user, an empty line for the domain (its default), the
// share's password for the password. Commands get argument lists and a time limit; the password
// never appears in a command line, a trace or a message.
namespace NetSetting {
inline constexpr shared::TextSetting MountCmd{"NetMountCmd", "gio mount"};
inline constexpr shared::TextSetting UnmountCmd{"NetUnmountCmd", "gio mount -u"};
// Seconds a mount or unmount command may take before it is killed (a server that never answers).
inline constexpr shared::IntSetting MountTimeout{"NetMountTimeout", 30};
} // namespace NetSetting

inline const QString kNetSourceNotMounted =
    QStringLiteral("Impossible de continuer car le lecteur réseau source n'est pas monté (ou n'a pu être "
                   "monté par Sarvio).");
inline const QString kNetTargetNotMounted =
    QStringLiteral("Impossible de continuer car le lecteur réseau de destination n'est pas monté.");
inline const QString kNetSourceAskManual = QStringLiteral(
    "Le disque réseau source ne peut pas être monté par Sarvio.\r\nSouhaitez-vous le connecter "
    "manuellement maintenant ?\r\nSinon, la copie va être annulée.");
inline const QString kNetTargetAskManual =
    QStringLiteral("Le disque réseau de destination ne peut pas être monté par Sarvio.\r\nSouhaitez-vous le "
                   "connecter manuellement maintenant ?\r\nSinon, la copie va être annulée.");
inline const QString kRestoreAskFtpMount = QStringLiteral(
    "Votre sauvegarde est effectuée sur un serveur FTP. Si le \r\ndisque de sauvegarde lié au compte FTP "
    "n'est pas \r\nactuellement monté, la restauration sera impossible.\r\nSouhaitez vous qu'Sarvio monte "
    "le volume réseau \r\nmaintenant ?");
inline const QString kRestoreAskNetMount =
    QStringLiteral("Un volume réseau nécessite d'être monté. Souhaitez-vous le \r\nfaire maintenant ?");
inline const QString kRestoreAskFtpUnmount =
    QStringLiteral("Souhaitez vous démonter la ressource FTP de votre \r\narborescence Windows ?");
inline const QString kRestoreAskNetUnmount =
    QStringLiteral("Souhaitez vous démonter la ressource réseau de votre \r\narborescence Windows ?");

// "\\server\share" (or "//server/share") as the address the mount command takes,
// "smb://server/share"; an address that already has a scheme ("smb://user@server:port/share",
// "sftp://...") is kept. Empty for anything else.
QString NetShareUrl(const QString &share);
// The folder under which a desktop of this environment mounts shares (the first of
// platform::gvfsMountFolders()).
QString NetMountsFolder();
// Where the share ("\\server\share\rest" or "smb://[user@]server[:port]/share/rest") is mounted
// now (its folder below a subfolder of the share included); empty when it is not mounted.
QString NetMountedFolder(const QString &share);

// Mounts the share and maps the drive ("X:" or "X") to it. True when the drive exists afterwards,
// whatever the command said (a drive already mapped to the share counts as done). An empty drive
// gives false. `showWait` shows the wait window "Connexion d'un disque réseau..." meanwhile.
bool NetMount(const QString &drive, const QString &share, const QString &password, bool showWait,
              EngineUi *ui = nullptr);
// Unmounts the share the drive maps to and takes the letter out of the drive table. A letter that
// does not map to a mounted share is left alone.
void NetUnmount(const QString &drive);

// The mappings of the job, source side first: an error text that ends the run, empty when every
// side in use is mounted. A side whose job asks for it offers the manual connection window when
// its mapping fails.
[[nodiscard]] QString NetMountAll(TDuvarelRec &rec, EngineUi *ui = nullptr);
// Unmaps every side in use whose job asks for it after the run.
void NetUnmountAll(TDuvarelRec &rec, EngineUi *ui = nullptr);

// Around a restore: offers to mount the job's FTP drive and network drives that are missing, and
// afterwards to unmount them. With `ask` false no question is asked and the answer is yes. A yes
// to the unmount question unmounts every mapped drive of the job that is there: the job's
// "unmount after the run" flags are about runs, the answer is about this restore.
void RestoreMountOffer(TDuvarelRec &rec, bool ask, EngineUi *ui = nullptr);
void RestoreUnmountOffer(TDuvarelRec &rec, bool ask, EngineUi *ui = nullptr);
// True when RestoreMountOffer() has something to offer: the job's FTP drive or one of its mapped
// network drives is missing, so its versions cannot be seen yet.
bool RestoreDrivesMissing(const TDuvarelRec &rec);

// What the manual connection window returns.
struct NetManualMapping
{
    QChar letter;
    QString path;
    QString password;
    bool cancelled = true;
};

// The manual connection window ("Connecter disque réseau"), implemented by the windows library.
// Without one installed, the window counts as cancelled.
class NetManualConnection
{
public:
    virtual ~NetManualConnection() = default;
    // `current` holds the side's letter, share and password.
    virtual NetManualMapping ask(const NetManualMapping &current) = 0;
};
void setNetManualConnection(NetManualConnection *window);
NetManualConnection *netManualConnection();

// The run's network phase.
class NetworkDrivesPhase final : public NetworkPhase
{
public:
    explicit NetworkDrivesPhase(EngineUi *ui = nullptr) : m_ui(ui) {}
    bool available() const override { return true; }
    QString connectDrives(TDuvarelRec &rec) override { return NetMountAll(rec, m_ui); }
    void disconnectDrives(TDuvarelRec &rec) override { NetUnmountAll(rec, m_ui); }

private:
    EngineUi *m_ui;
};

} // namespace sv::engine
