#pragma once

#include "editor/EditorCall.h"

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;

namespace sv::editor {

// The steps of the editor's start, in the order the splash shows them while the windows are
// built. The serial reader's step shows no text.
enum class StartStep
{
    FtpView,
    DynamicTarget,
    Network,
    MainView,
    AdvancedOptions,
    CopyManager,
    Filters,
    SerialReader,
    Mail,
    ProgramBefore,
    ProgramAfter,
    GroupCreator,
    Finishing,
};
inline constexpr int kStartStepCount = static_cast<int>(StartStep::Finishing) + 1;
QString startStepText(StartStep step);

// "Fichier introuvable : \r\n%s" with the file as it was given.
QString fileNotFoundText(const QString &file);

// The windows the start builds: the real wizard and group creator in the program, stand-ins in
// tests. The object owns what it makes; the windows live until the program ends.
class EditorWindows
{
public:
    virtual ~EditorWindows() = default;
    virtual QDialog *makeJobWizard(const TJobEditorCall &call) = 0;
    // Sets the wizard from a job file (edit and template calls); false with a French text.
    [[nodiscard]] virtual bool loadJob(const QString &file, QString *error) = 0;
    // A job made from nothing: the default owner and the folders the console handed over.
    virtual void startNewJob(const QString &owner, const QStringList &sources) = 0;
    virtual QDialog *makeGroupCreator(const TGroupMakerCall &call) = 0;
    // Once the windows exist: the drive lists of the dialogs, then WebDrive's connections.
    virtual void fillDriveLists() {}
    virtual void listWebDriveConnections() {}
};

struct EditorStartOptions
{
    // The error box; the program sets it to print instead where nobody sees windows.
    std::function<void(const QString &text)> showError;
    // False where nobody can see a window: the start stops after the command line's checks.
    bool windowsVisible = true;
    bool showSplash = true;
    // Told each step as the splash shows it (tests follow the start through it).
    std::function<void(StartStep step)> onStep;
};

// Builds the window the command line asks for, one step at a time, and prepares it: the job is
// loaded, or a new one gets its owner and handed-over sources (which are then taken from the
// settings). `step` hears every step in order. Null with `error` set when a job cannot be read.
QDialog *buildEditorWindows(const EditorCommandLine &line, EditorWindows &windows,
                            const std::function<void(StartStep step)> &step, QString *error);

// jobeditor from its arguments (without the program name) to the window's close: the missing
// file's box, the splash while the windows are built, then the wizard or the group creator until
// it closes. The exit code: 0, or 1 when the file named is missing or cannot be read, or when
// no window can be shown.
int runEditor(const QStringList &arguments, EditorWindows &windows, const EditorStartOptions &options);

} // namespace sv::editor
