/*
 * Turns a job's key list into root and path pairs and writes them, through platform::exportKeys,
 * into a single export file in the run's target folder. RegistryBackup() is the run's entry point:
 * it resolves the target folder through the drive table, keeps the wait window up for the whole
 * export, and passes the export a progress callback that shows each key no more than once every
 * 200 ms. The progress display is a single function object, shared by the whole module and
 * replaced by setRegistryProgressDisplay(); each export copies it once before it starts.
 */
#include "RegistryBackup.h"

#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/TraceConsole.h"
#include "platform/DriveLetters.h"
#include "platform/Registry.h"
#include "shared/FastReg.h"

#include <QElapsedTimer>
#include <utility>

namespace sv::engine {

using platform::RegKeyRef;
using platform::RegRoot;

namespace {

RegistryProgressDisplay &progressDisplay()
{
    // Built on first use and then shared by every run; it stays empty, so that nothing is shown,
    // until a display is installed.
    static RegistryProgressDisplay display;
    return display;
}

// Root names of a key entry; `supported` false for the roots this system has no hive for.
void rootFromEntry(const QString &text, RegRoot *root, bool *supported)
{
    *supported = true;
    // Matching is on whole names only, so "  hkey_users " is HKEY_USERS, but "HKU" lands on
    // HKEY_CURRENT_USER like any other unknown text.
    const QString name = text.trimmed().toUpper();
    if (name == QLatin1String("HKEY_CLASSES_ROOT"))
        *root = RegRoot::ClassesRoot;
    else if (name == QLatin1String("HKEY_LOCAL_MACHINE"))
        *root = RegRoot::LocalMachine;
    else if (name == QLatin1String("HKEY_USERS"))
        *root = RegRoot::Users;
    else if (name == QLatin1String("HKEY_CURRENT_CONFIG"))
        *root = RegRoot::CurrentConfig;
    else if (name == QLatin1String("HKEY_PERFORMANCE_DATA") || name == QLatin1String("HKEY_DYN_DATA"))
        *supported = false;
    else
        *root = RegRoot::CurrentUser;
}

// The target folder of the run as a folder of this system ("E:\Sauvegardes" resolves through
// the drive table), with its trailing separator.
QString targetFolder(const QString &destination)
{
    // A path that the drive table cannot map is used as it is, so the file still ends up below
    // whatever that text names.
    QString folder = platform::DriveLetters().resolveDrivePath(destination.trimmed());
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QList<RegKeyRef> RegistryKeyPairs(const QString &keys)
{
    QList<RegKeyRef> pairs;
    const QStringList entries = keys.split(QLatin1Char('|'));
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        // The first backslash splits the entry: "HKEY_LOCAL_MACHINE\Software\Foo\\" gives the root
        // text "HKEY_LOCAL_MACHINE" and then the path "Software\Foo" once the trailing backslashes
        // are chopped.
        const qsizetype slash = entry.indexOf(QLatin1Char('\\'));
        if (slash < 0)
            continue;
        const QString rootText = entry.left(slash);
        // Keeps out entries such as "X\Software" or "\Software", whose root part is a single
        // character or empty.
        if (rootText.size() < 2)
            continue;
        RegRoot root = RegRoot::CurrentUser;
        bool supported = true;
        rootFromEntry(rootText, &root, &supported);
        if (!supported)
            continue;
        QString path = entry.mid(slash + 1);
        while (path.endsWith(QLatin1Char('\\')))
            path.chop(1);
        pairs.append(RegKeyRef(root, path));
    }
    return pairs;
}

QString RegistryExport(const QList<RegKeyRef> &pairs, const QString &file,
                       const std::function<void(const QString &key)> &progress)
{
    platform::Registry hive;
    QString error;
    if (!platform::exportKeys(hive, pairs, file, &error, progress))
        return error.isEmpty() ? QStringLiteral("Impossible d'écrire le fichier « %1 ».").arg(file) : error;
    return {};
}

QString ExportConfig(const QString &file)
{
    return RegistryExport({RegKeyRef(RegRoot::CurrentUser, shared::kConfigKey)}, file);
}

void setRegistryProgressDisplay(RegistryProgressDisplay display)
{
    progressDisplay() = std::move(display);
}

QString registryProgressText(const QString &key)
{
    return QStringLiteral("Sauvegarde de la clé : \n%1").arg(key);
}

void RegistryBackup(TDuvarelRec &rec, EngineUi *ui)
{
    const TSvData &o = rec.options;
    // The NUL target writes nothing anywhere, the registry export included.
    if (!o.registry.use || o.internal.cancelNoRegistry || rec.isNulTarget())
        return;
    trace(rec, QStringLiteral("Sauvegarde du registre"), TraceKind::Phase);

    // With no window given, the application's EngineUi is used, so hideWait() below always reaches
    // the same object that showWait() did.
    EngineUi &windows = ui ? *ui : EngineUi::instance();
    const bool showWait = o.internal.display.waitWindow;
    if (showWait)
        windows.showWait(WaitKind::Registry);

    const QList<RegKeyRef> pairs = RegistryKeyPairs(o.registry.keys);
    if (!pairs.isEmpty()) {
        // An empty or blank RegistryOpt/FileName falls back to "Registry.reg" in the target
        // folder.
        QString fileName = o.registry.fileName.trimmed();
        if (fileName.isEmpty())
            fileName = QStringLiteral("Registry.reg");
        const QString file = targetFolder(rec.destination) + fileName;

        QElapsedTimer sinceShown;
        // The display is copied only when the wait window is shown, so a run without the window
        // never builds the progress text at all.
        const RegistryProgressDisplay display = showWait ? progressDisplay() : RegistryProgressDisplay();
        auto progress = [&](const QString &key) {
            // The timer is invalid before the first key, so the first key is always shown. A key
            // that comes within 200 ms of the last one shown is dropped for good and never shown
            // later.
            if (!display || (sinceShown.isValid() && sinceShown.elapsed() < 200))
                return;
            display(registryProgressText(key));
            sinceShown.start();
        };
        const QString error = RegistryExport(pairs, file, progress);
        // The registry backup never changes the run's result; the trace keeps the reason.
        if (!error.isEmpty())
            trace(rec, error, TraceKind::Error);
    }

    if (showWait)
        windows.hideWait();
}

} // namespace sv::engine
