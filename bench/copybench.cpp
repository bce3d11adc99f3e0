// Runs the copy engine headless on one source folder, for the benchmarks of bench/copy-bench.
//
//   copybench [--scan] [--level N] SOURCE TARGET
//   copybench --restore SETTINGS.RG4 NEWROOT
//   copybench --encrypt FILE [--strong]
//
// Without --scan: a standard differential backup by date and size of SOURCE into TARGET (the
// folder SOURCE is re-created by name under TARGET), as a job would run it. With --scan: the same
// walk, selection and up-to-date test in simulation mode, which writes nothing. Prints one line
// with the result code, the counters and the elapsed time; exits 0 when the copy succeeded.
// --restore: restores the version described by a restore settings file (plain copy tree or ZIP
// archive) with every original root sent to NEWROOT, as the wizard does with "another folder";
// COPYBENCH_WORKERS=N forces the number of the restore's workers.
// --encrypt: encrypts FILE in place as a job's encryption does (streamed through a temporary file)
// and prints the throughput in MB/s (10^6 bytes per second) of the plain bytes; the original cipher,
// or with --strong the authenticated one (its one key derivation of the run included).
#include "engine/core/CopyEngine.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/restore/RestoreEngine.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/CryptStrong.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdio>

using namespace sv::engine;

namespace {

// The base restore UI keeps its (absent) progress window a second on screen at the end; with no
// screen at all that second is no part of the restore's cost.
class BenchRestoreUi final : public RestoreUi
{
public:
    using RestoreUi::RestoreUi;
    void finalPause() override {}
};

int runRestore(const QString &settings, const QString &newRoot)
{
    TRestoreToken token;
    if (!ReadRestoreToken(settings, token)) {
        std::fprintf(stderr, "copybench: cannot read %s\n", qPrintable(settings));
        return 2;
    }
    TRestoreFolderMap folders;
    for (const QString &root : token.sources.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        folders.add(root, newRoot);
    ConsoleEngineUi engineUi;
    BenchRestoreUi ui(&engineUi);
    RestoreEngine engine(ui);
    // COPYBENCH_WORKERS=N forces the restore's workers (0: every file on the main thread).
    bool forced = false;
    const int workers = qEnvironmentVariableIntValue("COPYBENCH_WORKERS", &forced);
    if (forced)
        engine.workerCount = workers;
    TRestoreResult result;
    QElapsedTimer timer;
    timer.start();
    const bool ok = engine.restoreRun(token, folders, result);
    std::printf("copybench: restore %s, %d restored, %d skipped, %d failed, %lld ms\n", ok ? "ok" : "failed",
                result.restored, result.skipped, result.failed, static_cast<long long>(timer.elapsed()));
    return ok ? 0 : 1;
}

int runEncrypt(const QString &path, bool strong)
{
    TDuvarelRec rec;
    initialiseForRun(rec, QDateTime::currentDateTime());
    rec.options.encrypt.use = true;
    rec.options.encrypt.key = QStringLiteral("banc d'essai");
    rec.options.encrypt.method = strong ? kCryptMethodStrong : kCryptMethod;
    CryptUi ui; // no window
    const qint64 size = QFileInfo(path).size();
    QElapsedTimer timer;
    timer.start();
    QString error;
    const qint64 done = CryptFileInPlace(path, rec, true, true, &error, &ui);
    const qint64 ms = std::max<qint64>(1, timer.elapsed());
    if (done != (strong ? strongcrypt::encryptedSize(size) : size)) {
        std::fprintf(stderr, "copybench: encryption failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("copybench: encrypted %lld bytes in %lld ms, %.1f MB/s\n", static_cast<long long>(size),
                static_cast<long long>(ms), static_cast<double>(size) / 1000.0 / static_cast<double>(ms));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--restore"))
        return runRestore(args[1], args[2]);
    if (args.size() == 2 && args[0] == QLatin1String("--encrypt"))
        return runEncrypt(args[1], false);
    if (args.size() == 3 && args[0] == QLatin1String("--encrypt") && args[2] == QLatin1String("--strong"))
        return runEncrypt(args[1], true);
    bool scan = false;
    int level = ReportStandard;
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--scan"))
            scan = true;
        else if (args[i] == QLatin1String("--level") && i + 1 < args.size())
            level = args[++i].toInt();
        else
            paths << args[i];
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "usage: copybench [--scan] [--level 0|1|2] SOURCE TARGET\n");
        return 2;
    }

    TDuvarelRec rec;
    initialiseForRun(rec, QDateTime::currentDateTime());
    rec.source = paths[0];
    rec.destination = paths[1];
    rec.recursive = true;
    rec.hiddenAndSystem = true;
    rec.continueOnError = true;
    rec.fullNames = true;
    rec.quiet = true;
    rec.dateIgnore = true;
    rec.sizeIgnore1 = true;
    rec.sizeIgnore2 = true;
    rec.simulation = scan;
    rec.options.report.use = true;
    rec.log.level = level;
    rec.options.errors.mode = ErrorMode::NoMessage;
    rec.options.errors.defaultAction = DialogIgnore;
    rec.options.errors.retries = 1;
    rec.options.internal.display = TDisplayFlags{false, false, false};

    ConsoleEngineUi ui;
    CopyEngine engine(rec, ui);
    QElapsedTimer timer;
    timer.start();
    const int code = static_cast<int>(engine.runCopy());
    const qint64 ms = timer.elapsed();
    std::printf("copybench: code %d, %d copied, %d errors, %d processed, %lld report lines, %lld ms\n", code,
                rec.run.filesCopied, rec.run.errors, rec.run.filesProcessed,
                static_cast<long long>(engine.reportSink().lines.size()), static_cast<long long>(ms));
    return code == 0 ? 0 : 1;
}
