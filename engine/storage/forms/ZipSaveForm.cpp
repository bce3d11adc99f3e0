/*
 * Shows the archive-saving progress and adapts it to ZipSaveWindow. The form has a rich-text label
 * and two bars; FormZipSaveWindow creates it hidden, owns it through a unique_ptr and forwards
 * each call. installZipSaveForm registers a factory, so each save gets a new window. Each progress
 * call moves its bar and returns the base form's continue-or-stop answer.
 */
#include "ZipSaveForm.h"

#include <QCoreApplication>
#include <QLabel>

namespace sv::engine::forms {

TZipSaveForm::TZipSaveForm(TCopyRun *run, QWidget *parent)
    : TCancellableProgressForm(run, CancelReach::Run, QStringLiteral("&Annuler"), QStringLiteral("Sarvio"),
                               parent)
{
    setObjectName(QStringLiteral("TZipSaveForm"));
    setWindowTitle(QStringLiteral("Sarvio [Compression]"));
    // The engine's texts for this window come in bold mark-up.
    label()->setObjectName(QStringLiteral("lblInfo"));
    // Rich text lets the engine's bold mark-up be shown as formatting.
    label()->setTextFormat(Qt::RichText);
    m_fileBar = addBar(QStringLiteral("pbFile"), QStringLiteral("Fichier en cours :"));
    m_archiveBar = addBar(QStringLiteral("pbArchive"), QStringLiteral("Archive :"));
    setMinimumWidth(420);
}

void TZipSaveForm::setLabel(const QString &richText)
{
    label()->setText(richText);
    // Repaints the new label at once, even when no progress call follows soon.
    QCoreApplication::processEvents();
}

bool TZipSaveForm::fileProgress(int percent)
{
    moveInStepsOfFive(m_fileBar, percent);
    // Asked on every call, even when the bar stayed where it was.
    return goOnAfterEvents();
}

bool TZipSaveForm::archiveProgress(int percent)
{
    moveInStepsOfFive(m_archiveBar, percent);
    return goOnAfterEvents();
}

FormZipSaveWindow::FormZipSaveWindow(TCopyRun *run)
    : ZipSaveWindow(run), m_form(std::make_unique<TZipSaveForm>(run))
{}

FormZipSaveWindow::~FormZipSaveWindow() = default;

void FormZipSaveWindow::setLabel(const QString &richText)
{
    m_form->setLabel(richText);
}

void FormZipSaveWindow::showWindow()
{
    // The form exists from construction but stays hidden until this call.
    m_form->show();
    QCoreApplication::processEvents();
}

bool FormZipSaveWindow::fileProgress(int percent)
{
    return m_form->fileProgress(percent);
}

bool FormZipSaveWindow::archiveProgress(int percent)
{
    return m_form->archiveProgress(percent);
}

void installZipSaveForm()
{
    // The lambda captures nothing; each call makes an independent window for its run.
    ZipSaveWindow::setFactory([](TCopyRun *run) -> std::unique_ptr<ZipSaveWindow> {
        return std::make_unique<FormZipSaveWindow>(run);
    });
}

} // namespace sv::engine::forms
