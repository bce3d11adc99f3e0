#include "WebDriveOps.h"

#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "platform/DriveLetters.h"
#include "platform/Process.h"
#include "shared/WebDrive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace sv::engine {

namespace {

constexpr int kPollMs = 200;

// WebDrive's program, completed into the record: the setting as loaded, else the default place.
// A stored "C:\..." path resolves through the drive table.
QString completeProgram(TDuvarelRec &rec)
{
    TSvCacheReg &c = rec.options.cacheReg;
    if (c.webDriveAppPath.trimmed().isEmpty())
        c.webDriveAppPath = shared::WebDriveAppPath();
    if (c.webDriveCmdAppPath.trimmed().isEmpty())
        c.webDriveCmdAppPath = shared::WebDriveCmdAppPath();
    const QString program = c.webDriveAppPath.trimmed();
    return program.isEmpty() ? QString() : platform::DriveLetters().resolveDrivePath(program);
}

using WaitWindow = ScopedWaitWindow;

// Runs WebDrive and waits; the exit code, or 1 (failure) when the program could not be started.
// The arguments may hold the site's password: they are never written anywhere.
int runWebDrive(const QString &program, const QStringList &args)
{
    int code = 1;
    if (!platform::runAndWait(program, args, QString(), kPollMs, &code))
        return 1;
    return code;
}

// The suite's own WebDrive takes the temporary site's password on its standard input ("/p:-"), so
// that it never shows in the process list; a program configured by hand keeps the command line it
// knows.
bool isOwnWebDrive(const QString &program)
{
    return QFileInfo(program).fileName() == shared::kOwnWebDriveProgram;
}

// As runWebDrive, with `input` written on the program's standard input.
int runWebDriveWithInput(const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return 1;
    process.write(input);
    process.closeWriteChannel();
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(kPollMs))
            break;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    // A program killed by a signal did not mount anything.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}

} // namespace

QChar WebDriveLetter(const TDuvarelRec &rec)
{
    const TWebDriveOptions &w = rec.options.webDrive;
    if (!w.letter.isNull() && !w.letter.isSpace())
        return w.letter;
    if (w.useCreated)
        return shared::GetWebDriveLetter(w.connectionName, QLatin1Char('X'));
    return {};
}

QString WebDriveMount(TDuvarelRec &rec, EngineUi *ui)
{
    const TWebDriveOptions &w = rec.options.webDrive;
    if (!w.use)
        return {};
    EngineUi &windows = ui ? *ui : EngineUi::instance();
    bool failed = false;
    {
        WaitWindow wait(windows, rec.options.internal.display.waitWindow, WaitKind::NetConnect);
        const QString program = completeProgram(rec);
        if (program.isEmpty())
            return {};
        const QChar letter = WebDriveLetter(rec);
        if (letter.isNull()) {
            // A temporary site without a drive letter cannot be mounted anywhere.
            failed = true;
        } else if (w.useCreated) {
            failed = shared::WebDriveMountFailed(
                runWebDrive(program, shared::WebDriveMountSiteArgs(w.connectionName, letter)));
        } else {
            const QString site = shared::WebDriveTempSiteName(rec.options.info.guid);
            if (isOwnWebDrive(program)) {
                QByteArray input = w.password.toUtf8() + '\n';
                failed = shared::WebDriveMountFailed(runWebDriveWithInput(
                    program,
                    shared::WebDriveMountTempSiteArgs(site, w.user, QStringLiteral("-"), w.server, letter),
                    input));
                input.fill('\0');
            } else {
                failed = shared::WebDriveMountFailed(runWebDrive(
                    program, shared::WebDriveMountTempSiteArgs(site, w.user, w.password, w.server, letter)));
            }
        }
    }
    if (failed) {
        WebDriveUnmount(rec, &windows);
        return kWebDriveMountError;
    }
    // The target folder on the new drive; a failure shows later, when the run checks the target.
    const QString target = platform::DriveLetters().resolveDrivePath(rec.destination.trimmed());
    // A target still on an unmapped letter is no folder of this system: nothing is made for it
    // (the run refuses it before the copy), least of all beside the current folder.
    if (target.startsWith(QLatin1Char('/')))
        QDir().mkpath(target);
    return {};
}

void WebDriveUnmount(TDuvarelRec &rec, EngineUi *ui)
{
    const TWebDriveOptions &w = rec.options.webDrive;
    if (!w.use)
        return;
    const QString program = completeProgram(rec);
    const QChar letter = WebDriveLetter(rec);
    if (!program.isEmpty() && !letter.isNull()) {
        EngineUi &windows = ui ? *ui : EngineUi::instance();
        WaitWindow wait(windows, rec.options.internal.display.waitWindow, WaitKind::NetDisconnect);
        runWebDrive(program, shared::WebDriveUnmountArgs(letter));
    }
    // A temporary site never outlives its run, whatever happened to the mount.
    if (!w.useCreated)
        shared::DeleteWebDriveSite(shared::WebDriveTempSiteName(rec.options.info.guid));
}

} // namespace sv::engine
