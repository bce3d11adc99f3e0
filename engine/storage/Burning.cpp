/*
 * Carries out the burn steps around a run's copy. BurnPrepare points the run's target at the
 * burner's staging folder and may empty it. BurnFinish waits out any writing in progress, then
 * starts discstart in mode 1 or 2. BurnWait polls the burner while letting events through. Two
 * function-local statics hold the seams: the discstart runner and the wait window factory. When a
 * seam is empty, the real program runs, or the wait shows no window. Failures come back as texts
 * and also go out as report lines.
 */
#include "Burning.h"

#include "engine/core/CopyHooks.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/TraceConsole.h"
#include "engine/storage/burner/BurnWaitWindow.h"
#include "engine/storage/burner/StxCDBurner.h"
#include "platform/Clock.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QThread>

namespace sv::engine {

namespace {

// Built on its first call, so the setter and every user share one object whatever the order of
// static initialisation.
DiscStartRunner &runnerSeam()
{
    static DiscStartRunner runner;
    return runner;
}

BurnWaitWindowFactory &waitWindowSeam()
{
    static BurnWaitWindowFactory factory;
    return factory;
}

// With no sink, the line is kept only when the record's report is in use; otherwise it is dropped.
void reportLine(TDuvarelRec &rec, ReportSink *report, const QString &text)
{
    if (report)
        report->addLine(rec, text, ReportLineKind::Error);
    else if (rec.options.report.use)
        rec.options.report.lines.append(text);
}

// Lets the application handle its events for about `ms` milliseconds.
void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Events are handled at least once, even for 0 ms; the 20 ms sleep keeps the loop from
    // spinning, so a call may run slightly past `ms`.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (timer.elapsed() < ms)
            QThread::msleep(20);
    } while (timer.elapsed() < ms);
}

} // namespace

void setDiscStartRunner(DiscStartRunner runner)
{
    runnerSeam() = std::move(runner);
}

void setBurnWaitWindowFactory(BurnWaitWindowFactory factory)
{
    waitWindowSeam() = std::move(factory);
}

QString BurnWait()
{
    const burner::TStxCDBurner burner;
    // Nothing is being written: returns at once without creating a window.
    if (!burner.burning())
        return QString();
    std::unique_ptr<burner::BurnWaitWindow> window;
    if (waitWindowSeam())
        window = waitWindowSeam()();
    if (window)
        window->open();
    while (burner.burning()) {
        // Checked both before and after the pump, because the click on Annuler is only handled
        // during the pump.
        if (window && window->cancelled())
            return kBurnWaitCancelled;
        pump(250);
        if (window && window->cancelled())
            return kBurnWaitCancelled;
    }
    return QString();
}

QString BurnPrepare(TDuvarelRec &rec, EngineUi &ui, ReportSink *report)
{
    TSvData &o = rec.options;
    if (!o.burn.use)
        return QString();
    const burner::TStxCDBurner burner;
    // Recorded even when no usable burner is found.
    o.internal.burnerDrive = burner.burnerDrive();
    if (!burner.equipped()) {
        reportLine(rec, report, kNoBurnerReportLine);
        return kNoBurnerText;
    }
    if (burner.stagingFolder().isEmpty()) {
        reportLine(rec, report, kNoBurnAreaReportLine);
        return kNoBurnAreaText;
    }
    // Set before the wait, so the target stays on the staging folder even when the wait is
    // cancelled.
    rec.destination = burner.stagingFolder();
    const QString waited = BurnWait();
    if (!waited.isEmpty())
        return waited;
    if (o.burn.cleanBefore) {
        trace(rec, QStringLiteral("Efface les fichiers existants"), TraceKind::Phase);
        const bool showWait = o.internal.display.waitWindow;
        if (showWait)
            ui.showWait(WaitKind::DeletingFiles);
        QString error;
        // A failure to empty the staging folder is only traced; the run goes on.
        if (!burner.clearStagingArea(&error))
            trace(rec, error, TraceKind::Error);
        if (showWait)
            ui.hideWait();
    }
    return QString();
}

QString BurnFinish(TDuvarelRec &rec, ReportSink *report, EngineUi *ui)
{
    TSvData &o = rec.options;
    if (!o.burn.use)
        return QString();
    const QString waited = BurnWait();
    if (!waited.isEmpty())
        return waited;
    // Mode 0, or any other value, leaves the files staged with no discstart.
    if (o.burn.mode != 1 && o.burn.mode != 2)
        return QString();

    const QDate today = Clock::now().date();
    TBurnOptions burn = o.burn;
    const EngineUi &windows = ui ? *ui : EngineUi::instance();
    // Changes only the local copy, so the record's options keep mode 1.
    if (!windows.canAskUser())
        burn.mode = 2;
    const QStringList args = DiscStartArguments(burn, today);
    trace(rec, QStringLiteral("discstart ") + DiscStartCommandLine(burn, today), TraceKind::Phase);
    // Exit codes: DiscStartDone is success, -1 means it could not start, DiscStartNoBurner maps to
    // the no-burner texts, and any other code is a failed writing.
    const int code = runnerSeam() ? runnerSeam()(args) : shared::RunDiscStarter(args);
    switch (code) {
    case burner::DiscStartDone:
        return QString();
    case -1:
        reportLine(rec, report, kDiscStartNotStarted);
        return kDiscStartNotStarted;
    case burner::DiscStartNoBurner:
        reportLine(rec, report, kNoBurnerReportLine);
        return kNoBurnerText;
    default:
        reportLine(rec, report, kBurnWriteFailed);
        return kBurnWriteFailed;
    }
}

QString BurnTitle(const TBurnOptions &options, const QDate &today)
{
    if (!options.cdName.isEmpty())
        return options.cdName;
    // For example, a short date "5/3/24" becomes "5-3-24"; the format follows the current locale.
    return QLocale().toString(today, QLocale::ShortFormat).replace(QLatin1Char('/'), QLatin1Char('-'));
}

QStringList DiscStartArguments(const TBurnOptions &options, const QDate &today)
{
    QStringList args{QStringLiteral("-cd"), BurnTitle(options, today)};
    if (options.mode == 2)
        args << QStringLiteral("-start");
    if (options.cleanAfter)
        args << QStringLiteral("-delete");
    return args;
}

QString DiscStartCommandLine(const TBurnOptions &options, const QDate &today)
{
    QString title = BurnTitle(options, today);
    // Doubling the quotes turns the title He said "hi" into -cd "He said ""hi""".
    title.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    QString text = QStringLiteral("-cd \"") + title + QLatin1Char('"');
    if (options.mode == 2)
        text += QStringLiteral(" -start");
    if (options.cleanAfter)
        text += QStringLiteral(" -delete");
    return text;
}

} // namespace sv::engine
