#include "WebDriveTool.h"

#include "platform/DriveLetters.h"
#include "platform/Registry.h"
#include "shared/Scrambler.h"
#include "shared/WebDrive.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <cerrno>
#include <dirent.h>

namespace sv::webdrive {

using platform::Registry;
using platform::RegRoot;
using platform::RegValue;

namespace {

const QString kUrlValue = QStringLiteral("Url");
const QString kUserValue = QStringLiteral("UserName");
const QString kPasswordValue = QStringLiteral("Password");

QString siteKey(const QString &site)
{
    return shared::kWebDriveConnectionsKey + QLatin1Char('\\') + site;
}

QString textValue(const Registry &reg, const QString &key, const QString &name)
{
    const auto v = reg.readValue(RegRoot::CurrentUser, key, name);
    return v ? v->text : QString();
}

// GIO's texts in a fixed language, so that its prompts and its "local path" line can be read.
QProcessEnvironment gioEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    return env;
}

struct GioResult
{
    bool started = false;
    bool timedOut = false;
    bool passwordRefused = false; // asked again after the password was given
    bool questionRefused = false; // a question with choices (an unknown certificate, host key)
    int exitCode = -1;
    QByteArray output;
};

// Runs `gio` with the arguments, answering its prompts: the password once (empty name and domain
// answers keep those of the address); any further prompt closes the input, so a refused password
// ends the command instead of asking forever. A question with choices ("Choice: ", as for a
// certificate or a host key that cannot be verified) is refused the same way: nobody is there to
// judge it, and saying yes would hand the password to whoever answers. Killed once the deadline
// passes.
GioResult runGio(const QStringList &args, const QString &password, int timeoutSeconds)
{
    GioResult result;
    QProcess process;
    process.setProgram(QStringLiteral("gio"));
    process.setArguments(args);
    process.setProcessEnvironment(gioEnvironment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return result;
    result.started = true;

    const QDeadlineTimer deadline{std::chrono::seconds(timeoutSeconds)};
    QByteArray pending;
    bool passwordGiven = false;
    bool inputClosed = false;
    auto answerPrompts = [&]() {
        const QByteArray chunk = process.readAll();
        result.output += chunk;
        pending += chunk;
        const qsizetype nl = pending.lastIndexOf('\n');
        if (nl >= 0)
            pending = pending.mid(nl + 1);
        if (inputClosed || !pending.endsWith(": "))
            return;
        const QByteArray prompt = pending.trimmed().toLower();
        pending.clear();
        if (!passwordGiven && prompt.startsWith("password")) {
            passwordGiven = true;
            process.write(password.toUtf8() + '\n');
        } else if (!passwordGiven && (prompt.startsWith("user") || prompt.startsWith("domain"))) {
            process.write("\n");
        } else {
            result.passwordRefused = passwordGiven && prompt.startsWith("password");
            result.questionRefused = prompt.startsWith("choice");
            process.closeWriteChannel();
            inputClosed = true;
        }
    };
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(-1);
            result.timedOut = true;
            return result;
        }
        process.waitForReadyRead(100);
        answerPrompts();
    }
    answerPrompts();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// The last line GIO printed that says something (its own warnings aside): the reason it gives.
QString gioReason(const QByteArray &output)
{
    const QList<QByteArray> lines = output.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = QString::fromUtf8(it->trimmed());
        if (line.isEmpty() || line.contains(QLatin1String("WARNING")) || line.endsWith(QLatin1Char(':')))
            continue;
        // "gio: ftp://site/: Connection refused": the reason is the last part.
        const QString reason = line.section(QLatin1String(": "), 2);
        if (line.startsWith(QLatin1String("gio: ")) && !reason.isEmpty())
            return reason;
        return line;
    }
    return QStringLiteral("raison inconnue");
}

// Why a question of GIO was refused, from its text: a TLS certificate that cannot be verified
// (FTPS), or a server whose SSH identity is unknown or changed (SFTP).
QString refusedQuestionText(const QUrl &root, const QByteArray &output)
{
    const QString site = root.toDisplayString(QUrl::RemovePassword);
    if (output.contains("Identity Verification Failed") || output.contains("certificate"))
        return QStringLiteral(
                   "Le certificat TLS du site %1 n'a pas pu être vérifié (autorité inconnue, nom "
                   "différent ou date dépassée) : la connexion est refusée. Installez le certificat "
                   "de son autorité dans le magasin du système, puis recommencez.")
            .arg(site);
    if (output.contains("identity") || output.contains("host key"))
        return QStringLiteral(
                   "L'identité SSH du serveur du site %1 est inconnue ou a changé : la connexion est "
                   "refusée. Connectez-vous-y une fois avec ssh pour la vérifier et l'accepter, puis "
                   "recommencez.")
            .arg(site);
    return QStringLiteral("Le montage du site %1 demande une confirmation que Sarvio ne peut pas donner : %2")
        .arg(site, gioReason(output));
}

QString timeoutText(const QUrl &url, int seconds)
{
    return QStringLiteral("Le site %1 n'a pas répondu dans le délai de %2 secondes.")
        .arg(url.toDisplayString(QUrl::RemovePassword), QString::number(seconds));
}

// The folder of this system where gvfs shows the mount of `root` (its FUSE view), from GIO.
QString localFolderOf(const QUrl &root, int timeoutSeconds, QString *error)
{
    const GioResult info = runGio({QStringLiteral("info"), QStringLiteral("-a"),
                                   QStringLiteral("standard::type"), root.toString(QUrl::FullyEncoded)},
                                  QString(), timeoutSeconds);
    if (info.timedOut) {
        *error = timeoutText(root, timeoutSeconds);
        return {};
    }
    const QByteArray marker("local path: ");
    for (const QByteArray &line : info.output.split('\n')) {
        if (line.startsWith(marker))
            return QString::fromUtf8(line.mid(marker.size()).trimmed());
    }
    *error = QStringLiteral("Le site %1 est monté, mais aucun dossier local ne le montre "
                            "(le service gvfsd-fuse du paquet gvfs-fuse est-il en marche ?).")
                 .arg(root.toDisplayString(QUrl::RemovePassword));
    return {};
}

// Waits until the mount's folder can be read. Right after a site is mounted again, its FUSE view
// may answer "input/output error" for a moment (it still holds the previous mount); a run that
// started then would find no target.
bool waitUntilReadable(const QString &folder, int timeoutSeconds)
{
    const QByteArray path = QFile::encodeName(folder);
    const QDeadlineTimer deadline{std::chrono::seconds(timeoutSeconds)};
    for (;;) {
        if (DIR *dir = ::opendir(path.constData())) {
            errno = 0;
            const bool read = ::readdir(dir) != nullptr || errno == 0;
            ::closedir(dir);
            if (read)
                return true;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

bool isGvfsFolder(const QString &folder)
{
    const auto volume = platform::volumeForPath(folder);
    return volume && volume->fsType.startsWith(QLatin1String("fuse.gvfs"));
}

} // namespace

bool readSite(const QString &site, SiteDefinition *definition, QString *error)
{
    const Registry reg;
    const QString key = siteKey(site);
    if (!reg.keyExists(RegRoot::CurrentUser, key)) {
        *error = QStringLiteral("Le site « %1 » n'est pas défini.").arg(site);
        return false;
    }
    SiteDefinition d;
    const QString drive = textValue(reg, key, shared::kWebDriveDriveNameValue);
    d.letter = drive.isEmpty() ? QChar() : drive.at(0).toUpper();
    d.address = textValue(reg, key, kUrlValue).trimmed();
    d.user = textValue(reg, key, kUserValue);
    d.password = shared::decodeStoredPassword(textValue(reg, key, kPasswordValue), shared::profileKey());
    if (d.address.isEmpty()) {
        *error = QStringLiteral("Le site « %1 » n'a pas d'adresse.").arg(site);
        return false;
    }
    *definition = d;
    return true;
}

bool writeSite(const QString &site, const SiteDefinition &d, bool withUserInfo, QString *error)
{
    Registry reg;
    const QString key = siteKey(site);
    QList<RegValue> values{
        RegValue::string(shared::kWebDriveDriveNameValue, QString(d.letter) + QLatin1Char(':')),
        RegValue::string(kUrlValue, d.address)};
    if (withUserInfo) {
        values << RegValue::string(kUserValue, d.user)
               << RegValue::string(kPasswordValue,
                                   shared::encodeStoredPassword(d.password, shared::profileKey()));
    }
    bool ok = reg.writeValues(RegRoot::CurrentUser, key, values);
    if (ok && !withUserInfo) {
        for (const QString &name : {kUserValue, kPasswordValue}) {
            if (reg.valueExists(RegRoot::CurrentUser, key, name))
                ok = reg.deleteValue(RegRoot::CurrentUser, key, name) && ok;
        }
    }
    if (!ok)
        *error = QStringLiteral("Impossible d'enregistrer le site « %1 » : %2").arg(site, reg.errorString());
    return ok;
}

QUrl siteUrl(const QString &address, const QString &user, QString *error)
{
    QString text = address.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QStringLiteral("ftp://"));
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) {
        *error = QStringLiteral("L'adresse « %1 » n'est pas une adresse de site valide.").arg(address);
        return {};
    }
    if (scheme != QLatin1String("ftp") && scheme != QLatin1String("ftps") &&
        scheme != QLatin1String("sftp")) {
        *error = QStringLiteral("L'adresse « %1 » n'est pas celle d'un site FTP, FTPS ou SFTP.").arg(address);
        return {};
    }
    url.setScheme(scheme);
    // A password written into the address would show in the process list: it is always asked for.
    url.setPassword(QString());
    if (!user.isEmpty())
        url.setUserName(user);
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url;
}

int mountTimeoutSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("SVWEBDRIVE_TIMEOUT", &ok);
    return ok && seconds > 0 ? seconds : 30;
}

QString mountSite(const SiteDefinition &site, QChar letter)
{
    QString error;
    const QUrl url = siteUrl(site.address, site.user, &error);
    if (!url.isValid())
        return error;
    QUrl root = url;
    root.setPath(QStringLiteral("/"));
    const int timeout = mountTimeoutSeconds();

    QStringList args{QStringLiteral("mount")};
    if (url.userName().isEmpty())
        args << QStringLiteral("--anonymous");
    args << root.toString(QUrl::FullyEncoded);
    const GioResult mount = runGio(args, site.password, timeout);
    if (!mount.started)
        return QStringLiteral("Le programme « gio » (paquet libglib2.0-bin) n'a pas pu être lancé.");
    if (mount.timedOut)
        return timeoutText(root, timeout);
    if (mount.passwordRefused)
        return QStringLiteral("Le site %1 a refusé le nom d'utilisateur ou le mot de passe.")
            .arg(root.toDisplayString(QUrl::RemovePassword));
    if (mount.questionRefused && mount.exitCode != 0)
        return refusedQuestionText(root, mount.output);
    // A site mounted earlier is as good as a new mount; anything else is the reason of a failure.
    if (mount.exitCode != 0 && !mount.output.contains("already mounted"))
        return QStringLiteral("Le montage du site %1 a échoué : %2")
            .arg(root.toDisplayString(QUrl::RemovePassword), gioReason(mount.output));

    const QString rootFolder = localFolderOf(root, timeout, &error);
    if (rootFolder.isEmpty())
        return error;
    const QString rest = url.path(QUrl::FullyDecoded);
    const QString folder = QDir::cleanPath(rootFolder + QLatin1Char('/') + rest);
    // The site's folder must stay inside the mount ("/../" in an address cannot lead elsewhere).
    if (folder != rootFolder && !folder.startsWith(rootFolder + QLatin1Char('/')))
        return QStringLiteral("L'adresse « %1 » sort du site.").arg(site.address);
    if (!waitUntilReadable(folder, timeout) || !QFileInfo(folder).isDir())
        return QStringLiteral("Le dossier %1 n'existe pas sur le site.").arg(rest);

    platform::DriveLetters drives;
    if (!drives.setLetter(letter, folder))
        return QStringLiteral("Impossible d'associer le lecteur %1: au site : %2")
            .arg(letter, drives.errorString());
    return {};
}

QString unmountLetter(QChar letter)
{
    platform::DriveLetters drives;
    const QString folder = QDir::cleanPath(drives.folderForLetter(letter));
    if (drives.folderForLetter(letter).isEmpty())
        return QStringLiteral("Le lecteur %1: n'est associé à aucun site.").arg(letter);
    // Only a letter that shows a gvfs mount is ours to take back: a local folder stays mapped.
    if (!isGvfsFolder(folder))
        return QStringLiteral("Le lecteur %1: ne montre pas un site distant.").arg(letter);
    const int timeout = mountTimeoutSeconds();
    const GioResult result =
        runGio({QStringLiteral("mount"), QStringLiteral("--unmount"), folder}, QString(), timeout);
    if (!drives.removeLetter(letter))
        return QStringLiteral("Impossible de libérer le lecteur %1: : %2").arg(letter, drives.errorString());
    if (!result.started)
        return QStringLiteral("Le programme « gio » (paquet libglib2.0-bin) n'a pas pu être lancé.");
    if (result.timedOut)
        return QStringLiteral("Le démontage du lecteur %1: n'a pas abouti dans le délai de %2 secondes.")
            .arg(letter)
            .arg(timeout);
    if (result.exitCode != 0)
        return QStringLiteral("Le démontage du lecteur %1: a échoué : %2")
            .arg(letter, gioReason(result.output));
    return {};
}

int runCommand(const WebDriveCommand &command, QString *error)
{
    switch (command.kind) {
    case CommandKind::Unmount:
        *error = unmountLetter(command.letter);
        break;
    case CommandKind::MountDefinedSite: {
        SiteDefinition site;
        if (readSite(command.site, &site, error))
            *error = mountSite(site, command.letter);
        break;
    }
    case CommandKind::MountTemporarySite: {
        SiteDefinition site{command.letter, command.address, command.user, command.password};
        // Checked before anything is kept, so that a refused address leaves no site behind.
        if (!siteUrl(site.address, site.user, error).isValid())
            break;
        if (writeSite(command.site, site, command.saveUserInfo, error))
            *error = mountSite(site, command.letter);
        break;
    }
    }
    return error->isEmpty() ? 0 : 1;
}

} // namespace sv::webdrive
