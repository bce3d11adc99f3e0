/*
 * Puts the engine's interface hooks on screen with Qt widgets. FormCopyWindow keeps the run
 * counters and owns a TMainCopyForm only between showWindow and closeWindow, and only when the
 * owner shows copy windows; each forwarding call does nothing while no form exists. Modal prompts
 * take parentWindow() as their parent, so they sit over the visible copy form or are top-level
 * otherwise. Windows that appear during long engine work pump events with processEvents, so they
 * paint before the engine's next step.
 */
#include "WidgetEngineUi.h"

#include "CancelForm.h"
#include "DialogForm.h"
#include "DiffForm.h"
#include "ErrorForm.h"
#include "ExcludeForm.h"
#include "FormMessageBox.h"
#include "MainCopyForm.h"
#include "RestoreOnStartForm.h"
#include "ShowRptForm.h"
#include "StopForm.h"
#include "WaitForm.h"
#include "engine/core/DuvarelRec.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace sv::engine::forms {

// --- copy window --------------------------------------------------------------------------------

FormCopyWindow::FormCopyWindow(const EngineUi &owner) : m_owner(owner) {}
// Defaulted here, where TMainCopyForm is a complete type, because the header only forward-declares
// it and unique_ptr needs the full type to delete it.
FormCopyWindow::~FormCopyWindow() = default;

void FormCopyWindow::showWindow(TCopyRun *run)
{
    // The counters are zeroed for each run even when no form will show.
    CopyWindow::showWindow(run);
    m_byteTotal = 0;
    m_fileCount = 0;
    if (!m_owner.showsCopyWindow())
        return;
    if (!m_form)
        m_form = std::make_unique<TMainCopyForm>();
    m_form->start(run);
    // Lets the new form paint before the engine starts copying.
    QCoreApplication::processEvents();
}

void FormCopyWindow::closeWindow()
{
    if (!m_form)
        return;
    // The form is told it is closing before it is destroyed. After the reset, isShown() is false
    // and every forwarding call does nothing.
    m_form->closeByEngine();
    m_form.reset();
}

bool FormCopyWindow::isShown() const
{
    return m_form && m_form->isVisible();
}

void FormCopyWindow::setArchiveLayout(const QString &archiveName)
{
    if (m_form)
        m_form->setArchiveLayout(archiveName);
}

void FormCopyWindow::perFileDisplay(const QString &text, qint64 size)
{
    if (!m_form)
        return;
    // The status is set from the current counters before each file's text is shown.
    m_form->setStatus(m_fileCount, m_byteTotal);
    m_form->perFileDisplay(text, size);
}

void FormCopyWindow::setFilePercent(int percent)
{
    if (m_form)
        m_form->setFilePercent(percent);
}

void FormCopyWindow::archiveProgress(int percent)
{
    if (!m_form)
        return;
    m_form->archiveProgress(percent);
    QCoreApplication::processEvents();
}

void FormCopyWindow::addWarning(const QString &text)
{
    if (m_form)
        m_form->addWarning(text);
}

void FormCopyWindow::showFileIcon(const QString &path)
{
    if (m_form)
        m_form->showFileIcon(path);
}

void FormCopyWindow::refresh()
{
    if (m_form)
        m_form->refresh();
}

void FormCopyWindow::fileCopied(qint64 bytes)
{
    // The base call runs first, so the status shows the counters as the base leaves them after
    // this file.
    CopyWindow::fileCopied(bytes);
    if (m_form)
        m_form->setStatus(m_fileCount, m_byteTotal);
}

void FormCopyWindow::setButtonsEnabled(bool enabled)
{
    if (m_form)
        m_form->setButtonsEnabled(enabled);
}

// --- analysis window ----------------------------------------------------------------------------

FormAnalysisWindow::FormAnalysisWindow(const QString &name, TCopyRun *run)
    : AnalysisWindow(run), m_form(std::make_unique<TDiffForm>(name, run))
{
    m_form->show();
    QCoreApplication::processEvents();
}

FormAnalysisWindow::~FormAnalysisWindow() = default;

bool FormAnalysisWindow::progress(int percent)
{
    // Passes the form's answer straight back to the caller.
    return m_form->progress(percent);
}

// --- the windows --------------------------------------------------------------------------------

WidgetEngineUi::WidgetEngineUi() : m_copyWindow(*this) {}
WidgetEngineUi::~WidgetEngineUi() = default;

QWidget *WidgetEngineUi::parentWindow() const
{
    TMainCopyForm *copy = m_copyWindow.form();
    // Null when there is no copy form or it is hidden, so dialogs then open as top-level windows.
    return copy && copy->isVisible() ? copy : nullptr;
}

int WidgetEngineUi::errorPrompt(const TCopyFileProc &file, int attemptsLeft, const TErrorOptions &options)
{
    // In this mode no window opens, and the configured default action is returned as the answer.
    if (options.mode == ErrorMode::NoMessage)
        return options.defaultAction;
    TErrorForm form(file, attemptsLeft, options, parentWindow());
    const int result = form.exec();
    // Any other result, such as a window closed without a button, counts as Ignore.
    if (result == DialogAbort || result == DialogRetry || result == DialogIgnore)
        return result;
    return DialogIgnore;
}

bool WidgetEngineUi::startMessage(const TMessageOpt &message)
{
    return TDialogForm::ask(message, parentWindow());
}

CopyWindow &WidgetEngineUi::copyWindow()
{
    return m_copyWindow;
}

void WidgetEngineUi::showWait(WaitKind kind)
{
    if (!showsWaitWindow())
        return;
    // One wait window is reused; a new kind only changes its texts.
    if (m_wait)
        m_wait->setKind(kind);
    else
        m_wait = std::make_unique<TWaitForm>(kind);
    m_wait->show();
    m_wait->raise();
    QCoreApplication::processEvents();
}

void WidgetEngineUi::hideWait()
{
    // Destroying the window hides it. This is harmless when no window is up.
    m_wait.reset();
}

CancelChoices WidgetEngineUi::cancelWindow(const TDuvarelRec &record)
{
    TCancelForm form(record, parentWindow());
    form.exec();
    // The choices are read whatever way the window was closed.
    return form.choices();
}

void WidgetEngineUi::reportWindow(const QStringList &lines, bool autoValidate)
{
    TShowRptForm form(lines, autoValidate, parentWindow());
    form.exec();
}

QString WidgetEngineUi::chooseFolder(const QString &title, const QString &start)
{
    return QFileDialog::getExistingDirectory(parentWindow(), title, start);
}

std::unique_ptr<AnalysisWindow> WidgetEngineUi::analysisWindow(const QString &name, TCopyRun *run)
{
    // Without a copy window, the base class's analysis window is used instead.
    if (!showsCopyWindow())
        return EngineUi::analysisWindow(name, run);
    return std::make_unique<FormAnalysisWindow>(name, run);
}

MsgAnswer WidgetEngineUi::messageBox(const QString &caption, const QString &text, MsgIcon icon,
                                     MsgButtons buttons)
{
    return showMessageBox(parentWindow(), caption, text, icon, buttons);
}

void WidgetEngineUi::endWindow(const EndWindowCall &call)
{
    if (!showsEndWindow())
        return;
    // Made without a parent, so the end window does not hang on the copy window.
    TStopForm form(call);
    form.exec();
}

QString WidgetEngineUi::chooseRestoreFile(const QStringList &names)
{
    // An empty list returns an empty name and opens no window.
    if (names.isEmpty())
        return {};
    TRestoreOnStartForm form(names);
    form.exec();
    return form.chosen();
}

QString WidgetEngineUi::openFileDialog(const QString &title, const QString &filter,
                                       const QString &defaultSuffix)
{
    QFileDialog dialog(parentWindow(), title, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(defaultSuffix);
    // Cancelling, or accepting with no selection, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace sv::engine::forms

namespace sv::engine::forms {

void WidgetEngineUi::excludeListWindow()
{
    TExcludeForm::execute();
}

} // namespace sv::engine::forms
