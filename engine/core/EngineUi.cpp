/*
 * Provides the screenless side of EngineUi: the base-class defaults that answer windows by
 * themselves, the process-wide instance switch, and ConsoleEngineUi. Engine code reaches windows
 * through instance(), which returns the object given to setInstance or, when none is set, a
 * function-static ConsoleEngineUi. ConsoleEngineUi writes each window's text to standard error as
 * one flushed UTF-8 line. Its prompt overrides log first and then take the base-class answer, so a
 * run without a screen answers exactly as the base class does.
 */
#include "EngineUi.h"

#include "DuvarelRec.h"

#include <cstdio>

namespace sv::engine {

namespace {
// Set by setInstance and not owned; null selects the console form.
EngineUi *g_ui = nullptr;

void writeLine(const QString &line)
{
    // Flushed after every line, so each text reaches standard error at once rather than waiting in
    // a buffer.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
} // namespace

int EngineUi::errorPrompt(const TCopyFileProc &, int, const TErrorOptions &options)
{
    // The attempts left play no part; once loaded the default is DialogIgnore, DialogAbort or
    // DialogRetry.
    return options.defaultAction;
}

bool EngineUi::startMessage(const TMessageOpt &message)
{
    // A hidden message counts as yes. A shown one is yes only with an automatic choice that is not
    // "no", e.g. autoChoice true with defaultNo true gives false.
    if (!message.show)
        return true;
    return message.autoChoice && !message.defaultNo;
}

CopyWindow &EngineUi::copyWindow()
{
    // One window shared by every caller for the life of the process; its byte total and file count
    // are not reset here.
    static CopyWindow none;
    return none;
}

CancelChoices EngineUi::cancelWindow(const TDuvarelRec &)
{
    // Every CancelChoices flag false: no box is ticked.
    return {};
}

QString EngineUi::chooseFolder(const QString &, const QString &)
{
    return {};
}

QString EngineUi::aboutText()
{
    return QStringLiteral("Sarvio 4 pour Linux, version %1\r\nLogiciel de sauvegarde : copies, archives ZIP, "
                          "cryptage, versions et restauration.")
        .arg(QStringLiteral(SV_VERSION_TEXT));
}

void EngineUi::aboutWindow(bool)
{
    messageBox(QStringLiteral("A propos de Sarvio"), aboutText(), MsgIcon::Information, MsgButtons::Ok);
}

void EngineUi::excludeListWindow()
{
    errorBox(QStringLiteral("Cette fenêtre ne peut être affichée sans écran."));
}

bool AnalysisWindow::progress(int)
{
    // Stops only on the run's cancel flag; with no run attached it never asks to stop.
    return !(m_run && m_run->cancelRequested);
}

std::unique_ptr<AnalysisWindow> EngineUi::analysisWindow(const QString &, TCopyRun *run)
{
    return std::make_unique<AnalysisWindow>(run);
}

void EngineUi::errorBox(const QString &text)
{
    messageBox(QStringLiteral("Sarvio"), text, MsgIcon::Error, MsgButtons::Ok);
}

void EngineUi::endWindowError(const QString &text)
{
    EndWindowCall call;
    call.success = false;
    call.text = text;
    endWindow(call);
}

EngineUi &EngineUi::instance()
{
    static ConsoleEngineUi console;
    // The console object lives until exit and serves whenever no instance is set.
    return g_ui ? *g_ui : console;
}

void EngineUi::setInstance(EngineUi *ui)
{
    g_ui = ui;
}

QString ConsoleEngineUi::oneLine(const QString &caption, const QString &text)
{
    QString flat = text;
    // CRLF is replaced first so each pair yields one space, then lone LF or CR; simplified() trims
    // and collapses runs, e.g. "a\r\n\r\nb" becomes "a b".
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return caption + QStringLiteral(": ") + flat.simplified();
}

MsgAnswer ConsoleEngineUi::messageBox(const QString &caption, const QString &text, MsgIcon,
                                      MsgButtons buttons)
{
    writeLine(oneLine(caption, text));
    // Nobody can answer: take the answer that changes nothing.
    switch (buttons) {
    case MsgButtons::Ok:
        return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo:
        return MsgAnswer::No;
    case MsgButtons::OkCancel:
        return MsgAnswer::Cancel;
    }
    // Reached only for a value outside the four enumerators.
    return MsgAnswer::Cancel;
}

void ConsoleEngineUi::endWindow(const EndWindowCall &call)
{
    const QString header = call.success ? QStringLiteral("La copie est terminée.")
                                        : QStringLiteral("La copie n'a pu être effectuée correctement");
    writeLine(oneLine(QStringLiteral("Sarvio [Terminé]"), header + QLatin1Char(' ') + call.text));
    // Details get a second line only for a failed run that has some.
    if (!call.success && !call.details.isEmpty())
        writeLine(oneLine(QStringLiteral("Sarvio [Terminé]"), call.details));
}

QString ConsoleEngineUi::chooseRestoreFile(const QStringList &)
{
    return {};
}

QString ConsoleEngineUi::openFileDialog(const QString &title, const QString &, const QString &)
{
    // Logs the title only; the empty result is what callers read as a cancelled dialog.
    writeLine(oneLine(QStringLiteral("Sarvio"), title));
    return {};
}

} // namespace sv::engine

namespace sv::engine {

// Nobody answers these windows: each takes the answer its countdown or its default would take,
// and its text goes to standard error so that a log shows what happened.
int ConsoleEngineUi::errorPrompt(const TCopyFileProc &file, int attemptsLeft, const TErrorOptions &options)
{
    // The "<br>" breaks in the message become spaces on a copy, so file.message itself is
    // unchanged.
    writeLine(oneLine(QStringLiteral("Sarvio 4 [Erreur]"),
                      QStringLiteral("Erreur de copie : %1 Source : %2 Destination : %3")
                          .arg(QString(file.message).replace(QStringLiteral("<br>"), QStringLiteral(" ")),
                               file.source, file.target)));
    return EngineUi::errorPrompt(file, attemptsLeft, options);
}

bool ConsoleEngineUi::startMessage(const TMessageOpt &message)
{
    if (!message.show)
        return true;
    // The base answer is logged with it as [Oui] or [Non].
    const bool yes = EngineUi::startMessage(message);
    writeLine(oneLine(QStringLiteral("Sarvio 4"),
                      message.text + (yes ? QStringLiteral(" [Oui]") : QStringLiteral(" [Non]"))));
    return yes;
}

CancelChoices ConsoleEngineUi::cancelWindow(const TDuvarelRec &record)
{
    writeLine(oneLine(QStringLiteral("Sarvio"), QStringLiteral("La copie a été interrompue.")));
    return EngineUi::cancelWindow(record);
}

void ConsoleEngineUi::reportWindow(const QStringList &lines, bool)
{
    for (const QString &line : lines)
        writeLine(oneLine(QStringLiteral("Résumé de la copie"), line));
}

QString ConsoleEngineUi::chooseFolder(const QString &title, const QString &)
{
    // Logs the title and returns empty, the same result as a cancelled chooser.
    writeLine(oneLine(QStringLiteral("Sarvio"), title));
    return {};
}

} // namespace sv::engine
