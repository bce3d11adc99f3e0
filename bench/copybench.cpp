// Runs the copy engine headless on one source folder, for the benchmarks of bench/copy-bench.
//
//   copybench [--scan] [--level N] SOURCE TARGET
//
// Without --scan: a standard differential backup by date and size of SOURCE into TARGET (the
// folder SOURCE is re-created by name under TARGET), as a job would run it. With --scan: the same
// walk, selection and up-to-date test in simulation mode, which writes nothing. Prints one line
// with the result code, the counters and the elapsed time; exits 0 when the copy succeeded.
#include "engine/core/CopyEngine.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>

using namespace sv::engine;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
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
    const int code = engine.runCopy();
    const qint64 ms = timer.elapsed();
    std::printf("copybench: code %d, %d copied, %d errors, %d processed, %lld report lines, %lld ms\n", code,
                rec.run.filesCopied, rec.run.errors, rec.run.filesProcessed,
                static_cast<long long>(engine.reportSink().lines.size()), static_cast<long long>(ms));
    return code == 0 ? 0 : 1;
}
