#include "EngineUi.h"

#include "DuvarelRec.h"

#include <cstdio>

namespace sv::engine {

namespace {
EngineUi *g_ui = nullptr;

void writeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
} // namespace

int EngineUi::errorPrompt(const TCopyFileProc &, int, const TErrorOptions &options)
{
    return options.defaultAction;
}

bool EngineUi::startMessage(const TMessageOpt &message)
{
    if (!message.show)
        return true;
    return message.autoChoice && !message.defaultNo;
}

CopyWindow &EngineUi::copyWindow()
{
    static CopyWindow none;
    return none;
}

CancelChoices EngineUi::cancelWindow(const TDuvarelRec &)
{
    return {};
}

QString EngineUi::chooseFolder(const QString &, const QString &)
{
    return {};
}

bool AnalysisWindow::progress(int)
{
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
    return g_ui ? *g_ui : console;
}

void EngineUi::setInstance(EngineUi *ui)
{
    g_ui = ui;
}

QString ConsoleEngineUi::oneLine(const QString &caption, const QString &text)
{
    QString flat = text;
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
        return MsgAnswer::No;
    case MsgButtons::OkCancel:
        return MsgAnswer::Cancel;
    }
    return MsgAnswer::Cancel;
}

void ConsoleEngineUi::endWindow(const EndWindowCall &call)
{
    const QString header = call.success ? QStringLiteral("La copie est terminée.")
                                        : QStringLiteral("La copie n'a pu être effectuée correctement");
    writeLine(oneLine(QStringLiteral("Sarvio [Terminé]"), header + QLatin1Char(' ') + call.text));
    if (!call.success && !call.details.isEmpty())
        writeLine(oneLine(QStringLiteral("Sarvio [Terminé]"), call.details));
}

QString ConsoleEngineUi::chooseRestoreFile(const QStringList &)
{
    return {};
}

QString ConsoleEngineUi::openFileDialog(const QString &title, const QString &, const QString &)
{
    writeLine(oneLine(QStringLiteral("Sarvio"), title));
    return {};
}

} // namespace sv::engine
