#include "SV4Object.h"

#include "AutomationServer.h"
#include "CopySearch.h"
#include "Reinit.h"
#include "engine/core/EngineActions.h"
#include "engine/core/EngineUi.h"
#include "engine/core/JobRun.h"
#include "engine/core/PathVariables.h"
#include "engine/core/Startup.h"
#include "platform/EndAction.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QFileInfo>

namespace sv::engine {

namespace {

const QString kSourceMissing = QStringLiteral("Le fichier source est introuvable !");

StartupEnv restoreEnv()
{
    StartupEnv env;
    env.resolveCopyPath = [](const QString &path) { return shared::ResolveCopyPath(path); };
    return env;
}

} // namespace

SV4Object::SV4Object(EngineActions &actions, AutomationServer *server, QObject *parent)
    : QObject(parent), m_actions(actions), m_server(server)
{}

void SV4Object::submitLong(Work work, bool answerFirst)
{
    if (m_server && calledFromDBus()) {
        setDelayedReply(true);
        m_server->submitLong(message(), connection(), answerFirst, std::move(work));
        return;
    }
    // A call made inside the process runs at once; its error has nobody to go to but the trace.
    const QString error = AutomationServer::guarded(work);
    if (!error.isEmpty())
        qWarning("%s", qUtf8Printable(error));
}

void SV4Object::finishShort(const QString &error)
{
    if (m_server)
        m_server->noteActivity();
    if (!error.isEmpty() && calledFromDBus())
        sendErrorReply(QLatin1String(kErrorName), error);
}

QString SV4Object::existingFile(const QString &name) const
{
    const QString path = shared::ResolveCopyPath(name);
    if (!path.isEmpty() && QFileInfo(path).isFile())
        return path;
    EngineUi::instance().endWindowError(kSourceMissing);
    return {};
}

// --- long operations ---------------------------------------------------------------------------

void SV4Object::OpenCopyFile(const QString &AFileName)
{
    submitLong([this, AFileName] {
        const QString path = existingFile(AFileName);
        if (!path.isEmpty())
            m_actions.runJob(path, QString());
        return QString();
    });
}

void SV4Object::OpenCopyFile2(const QString &AFileName)
{
    submitLong([this, AFileName] {
        const QString path = existingFile(AFileName);
        // The run asks for the target itself ("Sélectionnez un répertoire cible :") and ends with
        // "La copie a été annulée." when the folder dialog is cancelled.
        if (!path.isEmpty())
            engine::runJob(path, true, QString());
        return QString();
    });
}

void SV4Object::OpenCopyFile3(const QString &AFileName, const QString &ADestination)
{
    submitLong([this, AFileName, ADestination] {
        const QString path = existingFile(AFileName);
        if (!path.isEmpty())
            m_actions.runJob(path, ADestination.trimmed());
        return QString();
    });
}

void SV4Object::OpenGroupFile(const QString &AFileName)
{
    submitLong([this, AFileName] {
        const QString path = existingFile(AFileName);
        if (!path.isEmpty())
            m_actions.runGroup(path, false);
        return QString();
    });
}

void SV4Object::OpenGroupFile2(const QString &AFileName)
{
    submitLong([this, AFileName] {
        const QString path = existingFile(AFileName);
        if (!path.isEmpty())
            m_actions.runGroup(path, true);
        return QString();
    });
}

void SV4Object::RestoreWiz(const QString &AFileName)
{
    submitLong([this, AFileName] {
        // The restore entry resolves the name, shows the missing-file end window, and picks the
        // wizard, the no-restore-information window or an error box from the restorability test.
        restoreEntry(AFileName, m_actions, restoreEnv());
        return QString();
    });
}

void SV4Object::About()
{
    submitLong([this] {
        m_actions.aboutWindow();
        return QString();
    });
}

void SV4Object::About2()
{
    // The caller does not wait for the window; the queue still keeps it alone on the screen.
    submitLong(
        [this] {
            m_actions.aboutWindow();
            return QString();
        },
        true);
}

void SV4Object::ShowExcludeList()
{
    submitLong([] {
        EngineUi::instance().excludeListWindow();
        return QString();
    });
}

void SV4Object::ChangeState(int iNew)
{
    submitLong([iNew] {
        const platform::EndAction action = platform::endActionFromNumber(iNew);
        if (action == platform::EndAction::None)
            return QString();
        return platform::executeEndAction(action, true);
    });
}

void SV4Object::ReinitCopy(const QString &AFileName, bool BDeleteDest, bool BDeleteReport,
                           bool BDeleteShortcuts)
{
    const int actions = (BDeleteDest ? EngineActions::EraseBackup : 0) |
                        (BDeleteReport ? EngineActions::DeleteReport : 0) |
                        (BDeleteShortcuts ? EngineActions::DeleteLinks : 0);
    // Queued with the runs: a backup of the job being written must not lose its files halfway.
    submitLong([AFileName, actions] { return reinitJob(shared::ResolveCopyPath(AFileName), actions); });
}

// --- short operations --------------------------------------------------------------------------

bool SV4Object::CanRestore(const QString &AFileName)
{
    bool result = false;
    const QString error = AutomationServer::guarded([&] {
        result = restorabilityTest(shared::ResolveCopyPath(AFileName), m_actions).isEmpty();
        return QString();
    });
    finishShort(error);
    return result;
}

QString SV4Object::ExpandEnv(const QString &AString)
{
    QString result;
    const QString error = AutomationServer::guarded([&] {
        result = expandPathVariables(AString, nullptr);
        return QString();
    });
    finishShort(error);
    return result;
}

void SV4Object::ExportConfig(const QString &AFileName)
{
    // Exported here rather than through the command line's entry point, whose wait window and
    // error box would land in the middle of a run shown at the same time; the caller gets the error.
    const QString error = AutomationServer::guarded([&] {
        const QString file = AFileName.trimmed();
        if (file.isEmpty())
            return QStringLiteral("Aucun fichier n'est indiqué pour l'exportation de la configuration.");
        platform::Registry hive;
        QString exportError;
        if (!platform::exportKey(hive, platform::RegRoot::CurrentUser, shared::kConfigKey, file,
                                 &exportError))
            return QStringLiteral("Impossible d'exporter la configuration dans \"%1\".\r\n%2")
                .arg(file, exportError);
        return QString();
    });
    finishShort(error);
}

QString SV4Object::GetCopyByName(const QString &AName)
{
    QString result;
    const QString error = AutomationServer::guarded([&] {
        result = findCopyByName(shared::GetCopiesDir(), AName);
        return QString();
    });
    finishShort(error);
    return result;
}

QString SV4Object::GetCopyByGUID(const QString &AName)
{
    QString result;
    const QString error = AutomationServer::guarded([&] {
        result = findCopyByGuid(shared::GetCopiesDir(), AName);
        return QString();
    });
    finishShort(error);
    return result;
}

} // namespace sv::engine
