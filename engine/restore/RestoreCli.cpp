#include "RestoreCli.h"

#include "RestoreEngine.h"
#include "RestoreInfo.h"
#include "RestorePaths.h"
#include "engine/core/CommandLine.h"
#include "engine/core/ExitCode.h"
#include "engine/storage/CryptUi.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstdio>

namespace sv::engine {

using namespace restorepaths;

namespace {

const QString kCaption = QStringLiteral("Sarvio - Restauration");

// Nobody sits at a window: every text goes to the output as one line, questions take the answer
// that lets the restore go on (a file that cannot be restored is counted and the next one comes).
class CliRestoreUi final : public RestoreUi
{
public:
    CliRestoreUi(const RestoreCliOutput &output, const QString &password)
        : m_output(output), m_password(password)
    {}

    MsgAnswer messageBox(const QString &text, MsgIcon, MsgButtons buttons) override
    {
        m_output(ConsoleEngineUi::oneLine(kCaption, text));
        if (buttons == MsgButtons::YesNoDefaultNo)
            return MsgAnswer::No;
        return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
    int abortRetryIgnore(const QString &text, bool, int unattended) override
    {
        m_output(ConsoleEngineUi::oneLine(kCaption, text));
        return unattended;
    }
    bool askPassword(QString *password, int) override
    {
        if (m_password.isEmpty())
            return false;
        *password = m_password;
        return true;
    }
    std::unique_ptr<RestoreProgress> progressWindow() override;
    void showWait(WaitKind) override {}
    void hideWait() override {}
    QString openFileDialog(const QString &, const QString &) override { return {}; }
    // The last lines of a window need a second on screen; a log does not.
    void finalPause() override {}

private:
    const RestoreCliOutput &m_output;
    QString m_password;
};

// Counts the files as the engine decides them and tells the progress now and then.
class CliProgress final : public RestoreProgress
{
public:
    explicit CliProgress(const RestoreCliOutput &output) : m_output(output) { m_sinceLine.start(); }

    void addLine(const QDateTime &, const QString &text, int decision) override
    {
        ++m_processed;
        if (decision == RestoreDoIt)
            ++m_restored;
        else if (decision == RestoreSkip)
            ++m_skipped;
        else
            m_output(ConsoleEngineUi::oneLine(kCaption, text));
        if (m_processed % 1000 == 0 || m_sinceLine.elapsed() >= 5000) {
            m_output(ConsoleEngineUi::oneLine(
                kCaption,
                QStringLiteral("%1 fichier(s) traité(s) : %2 restauré(s), %3 passé(s), %4 en échec.")
                    .arg(m_processed)
                    .arg(m_restored)
                    .arg(m_skipped)
                    .arg(m_processed - m_restored - m_skipped)));
            m_sinceLine.restart();
        }
    }

private:
    const RestoreCliOutput &m_output;
    QElapsedTimer m_sinceLine;
    qint64 m_processed = 0;
    qint64 m_restored = 0;
    qint64 m_skipped = 0;
};

std::unique_ptr<RestoreProgress> CliRestoreUi::progressWindow()
{
    return std::make_unique<CliProgress>(m_output);
}

void writeToStandardError(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// The password of the backup: the file given on the command line, else the environment. Empty
// with `error` set when a file was given but cannot be read.
QString passwordFor(const RestoreCliRequest &request, QString *error)
{
    if (!request.passwordFile.isEmpty()) {
        QFile file(request.passwordFile);
        // A password is short: a huge file is a mistake, never read whole.
        constexpr qint64 kMaxPasswordFile = 64 * 1024;
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPasswordFile) {
            *error = QStringLiteral("Impossible de lire le fichier de mot de passe \"%1\".")
                         .arg(request.passwordFile);
            return {};
        }
        QByteArray bytes = file.read(kMaxPasswordFile);
        // The line break an editor or `echo` puts after the password is not part of it.
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        return QString::fromUtf8(bytes);
    }
    return qEnvironmentVariable(kRestorePasswordVariable);
}

// The version to restore: the settings file itself, or the last version of a job file.
QString settingsFileOf(const QString &file, QString *error)
{
    const QString kind = fileKind(file);
    if (kind == QLatin1String(".rl4")) {
        *error = QStringLiteral("Le fichier sélectionné est un listing de copie. Il ne peut être restauré "
                                "tel quel. Sélectionnez soit un fichier .SV4, soit un fichier .RG4");
        return {};
    }
    if (kind != QLatin1String(".sv4"))
        return file;
    const QStringList versions = RestoreVersions(file);
    if (versions.isEmpty()) {
        *error = QStringLiteral("Impossible de lancer la restauration : aucune version restaurable de "
                                "\"%1\" n'a été trouvée (copie jamais effectuée, informations de "
                                "restauration effacées ou support de sauvegarde non monté).")
                     .arg(file);
        return {};
    }
    return versions.last();
}

} // namespace

QStringList RestoreCliTargets(const QStringList &sources, const QString &folder)
{
    QStringList targets;
    QSet<QString> taken;
    const QString base = withTrailingSeparator(folder);
    for (const QString &source : sources) {
        // Cleaned first, so that a recorded "/a/.." names "/" and never a folder above FOLDER.
        QString name = shared::LastPathComponent(QDir::cleanPath(withoutTrailingSeparators(source)));
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.endsWith(QLatin1Char(':')))
            name = QStringLiteral("racine");
        QString candidate = name;
        for (int n = 2; taken.contains(candidate); ++n)
            candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        taken.insert(candidate);
        targets << base + candidate;
    }
    return targets;
}

int RestoreToFolder(const RestoreCliRequest &request, const RestoreCliOutput &givenOutput)
{
    const RestoreCliOutput output = givenOutput ? givenOutput : RestoreCliOutput(writeToStandardError);
    auto refuse = [&output](const QString &text) {
        output(ConsoleEngineUi::oneLine(kCaption, text));
        output(ConsoleEngineUi::oneLine(kCaption, QStringLiteral("La restauration n'a pas été effectuée.")));
        return int(ExitStopped);
    };

    QString error;
    const QString settings = settingsFileOf(request.file, &error);
    if (settings.isEmpty())
        return refuse(error);
    TRestoreToken token;
    if (!ReadRestoreToken(settings, token))
        return refuse(QStringLiteral("Impossible de lire le fichier de restauration \"%1\".").arg(settings));
    token.listingPath = ChangeFileExt(token.listingPath, QStringLiteral(".RL4"));
    if (!QFileInfo(token.listingPath).isFile())
        return refuse(
            QStringLiteral("Le listing de restauration \"%1\" est introuvable.").arg(token.listingPath));

    QString password;
    if (token.encrypted || token.zipProtected) {
        password = passwordFor(request, &error);
        if (!error.isEmpty())
            return refuse(error);
        if (password.isEmpty())
            return refuse(QStringLiteral("Cette sauvegarde est protégée par un mot de passe : donnez-le dans "
                                         "la variable d'environnement %1 ou dans un fichier indiqué par "
                                         "/passwordfile FICHIER.")
                              .arg(QLatin1String(kRestorePasswordVariable)));
    }

    const QString folder = QDir::cleanPath(QDir(request.folder).absolutePath());
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return refuse(QStringLiteral("Impossible de créer le dossier de restauration \"%1\".").arg(folder));

    // Every source of the backup gets its own folder under the one asked for.
    StoredPathMap paths;
    QStringList sources;
    for (const QString &source : shared::SplitList(token.sources, QLatin1Char('|'))) {
        if (!source.trimmed().isEmpty())
            sources << paths.map(source);
    }
    const QStringList targets = RestoreCliTargets(sources, folder);
    TRestoreFolderMap map;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        map.add(withTrailingSeparator(sources.at(i)), withTrailingSeparator(targets.at(i)));
        output(ConsoleEngineUi::oneLine(
            kCaption, QStringLiteral("\"%1\" est restauré dans \"%2\".").arg(sources.at(i), targets.at(i))));
    }

    // The wizard's defaults: every file, no comparison, attributes kept; existing files are kept
    // unless the caller asked to overwrite them.
    token.restoreMode = request.overwrite ? 0 : 2;
    token.constraint = 0;
    token.keepAttributes = true;
    token.overwriteReadOnly = request.overwrite;
    token.messageIfCantRestore = true;
    token.messageIfMissing = true;
    token.registryChosen = false;

    CliRestoreUi ui(output, password);
    RestoreEngine engine(ui);
    TRestoreResult result;
    engine.restoreRun(token, map, result);

    for (const QString &failed : std::as_const(result.failedFiles))
        output(ConsoleEngineUi::oneLine(kCaption, QStringLiteral("Non restauré : %1").arg(failed)));
    // Why: a file that did not decrypt, a line refused... the same reasons as the report window's.
    for (const QString &note : std::as_const(result.notes))
        output(ConsoleEngineUi::oneLine(kCaption, note));
    const QString counts =
        QStringLiteral("%1 fichier(s) restauré(s), %2 fichier(s) passé(s) (déjà présents ou hors critères), "
                       "%3 fichier(s) n'ayant pu être restauré(s).")
            .arg(result.restored)
            .arg(result.skipped)
            .arg(result.failed);
    if (result.success) {
        output(
            ConsoleEngineUi::oneLine(kCaption, QStringLiteral("La restauration est terminée : ") + counts));
        return ExitSuccess;
    }
    if (!result.cancelled && result.failed > 0) {
        output(ConsoleEngineUi::oneLine(
            kCaption, QStringLiteral("La restauration est terminée avec des erreurs : ") + counts));
        return ExitFileErrors;
    }
    output(
        ConsoleEngineUi::oneLine(kCaption, QStringLiteral("La restauration a été interrompue : ") + counts));
    return ExitStopped;
}

} // namespace sv::engine
