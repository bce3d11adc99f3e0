/*
 * Runs the editor's start: it parses the arguments, stops early when a named file is missing or no
 * window can be shown, then builds the requested window while a splash reports each step, and runs
 * that window modally. buildEditorWindows announces every StartStep in order and asks
 * EditorWindows for the wizard or the group creator at its step. It then loads or starts the job
 * and fills the drive lists. runEditor returns 0 once the window closes and 1 on any failure.
 */
#include "editor/EditorApp.h"

#include "editor/forms/SplashForm.h"
#include "shared/widgets/MessageBox.h"

#include <QDialog>
#include <memory>

namespace sv::editor {

// SerialReader yields an empty text; the final return covers values outside the enum.
QString startStepText(StartStep step)
{
    switch (step) {
    case StartStep::FtpView:
        return QStringLiteral("Chargement de la vue de configuration FTP");
    case StartStep::DynamicTarget:
        return QString::fromUtf8("Chargement des options de répertoires dynamiques");
    case StartStep::Network:
        return QString::fromUtf8("Chargement des options réseau");
    case StartStep::MainView:
        return QString::fromUtf8("Chargement de la vue principale d'édition");
    case StartStep::AdvancedOptions:
        return QStringLiteral("Chargement des options avancées");
    case StartStep::CopyManager:
        return QStringLiteral("Chargement du gestionnaire de copie");
    case StartStep::Filters:
        return QStringLiteral("Chargement du gestionnaire de filtres");
    case StartStep::SerialReader:
        return QString();
    case StartStep::Mail:
        return QStringLiteral("Chargement des options mail");
    case StartStep::ProgramBefore:
        return QStringLiteral("Chargement des programmes pre-copie");
    case StartStep::ProgramAfter:
        return QStringLiteral("Chargement des options post-copie");
    case StartStep::GroupCreator:
        return QString::fromUtf8("Chargement du créateur de groupe");
    case StartStep::Finishing:
        return QStringLiteral("Finalisation...");
    }
    return QString();
}

QString fileNotFoundText(const QString &file)
{
    return QStringLiteral("Fichier introuvable : \r\n") + file;
}

QDialog *buildEditorWindows(const EditorCommandLine &line, EditorWindows &windows,
                            const std::function<void(StartStep step)> &step, QString *error)
{
    const bool group = line.kind == EditorCommandLine::Group;
    QDialog *window = nullptr;
    // Every step is announced, even those that build nothing, so the splash and onStep see the
    // full sequence; window is set at MainView for a job call or at GroupCreator for a group call.
    for (int i = 0; i < kStartStepCount; ++i) {
        const auto current = static_cast<StartStep>(i);
        if (step)
            step(current);
        // Each option dialog is built when it is first opened and keeps its state in the job
        // record, so only the window the call shows is built here.
        if (current == StartStep::MainView && !group)
            window = windows.makeJobWizard(line.job);
        else if (current == StartStep::GroupCreator && group)
            window = windows.makeGroupCreator(line.group);
    }

    // Groups load nothing. "x.sv4 /CreateFrom" leaves job.mode at CreateInFolder, so templateFile
    // is loaded rather than job.file.
    if (!group) {
        if (line.fromNothing) {
            windows.startNewJob(defaultOwner(), takeHandedOverSources());
        } else {
            const QString file =
                line.job.mode == TJobEditorCall::EditFile ? line.job.file : line.templateFile;
            QString why;
            if (!windows.loadJob(file, &why)) {
                if (error)
                    *error = why;
                // Returning here skips filling the drive lists for a job that could not be read.
                return nullptr;
            }
        }
    }
    windows.fillDriveLists();
    windows.listWebDriveConnections();
    return window;
}

int runEditor(const QStringList &arguments, EditorWindows &windows, const EditorStartOptions &options)
{
    // Without a showError callback the error goes to a critical message box.
    const auto showError = [&options](const QString &text) {
        if (options.showError)
            options.showError(text);
        else
            shared::MessageBox::critical(nullptr, text);
    };

    const EditorCommandLine line = parseEditorCommandLine(arguments);
    if (!line.missingFile.isEmpty()) {
        showError(fileNotFoundText(line.missingFile));
        return 1;
    }
    // Checked after the missing file, so that error is reported even where no screen exists.
    if (!options.windowsVisible) {
        showError(QStringLiteral("Le créateur de copie a besoin d'un écran pour afficher ses fenêtres."));
        return 1;
    }

    QDialog *window = nullptr;
    QString error;
    {
        // The splash lives only in this block, so it is gone before the window's exec starts.
        std::unique_ptr<forms::TSplashForm> splash;
        if (options.showSplash) {
            splash = std::make_unique<forms::TSplashForm>();
            splash->show();
        }
        window = buildEditorWindows(
            line, windows,
            [&](StartStep step) {
                if (splash)
                    splash->setStatus(startStepText(step));
                if (options.onStep)
                    options.onStep(step);
            },
            &error);
    }
    if (!window) {
        // A null window with no error text still exits with 1, silently.
        if (!error.isEmpty())
            showError(error);
        return 1;
    }
    // The dialog's result is ignored; closing it in any way gives 0.
    window->exec();
    return 0;
}

} // namespace sv::editor
