#pragma once

#include <QString>
#include <QStringList>

namespace sv::editor {

// How the job wizard was called: it decides where the job is saved at the end.
struct TJobEditorCall
{
    enum Mode
    {
        AskFileName = 0,    // a save dialog at the end
        CreateInFolder = 1, // saved in `folder` under the name typed on the last page
        EditFile = 2        // saved back into `file`
    };
    int mode = AskFileName;
    QString folder;
    QString file;
};

// How the group creator was called.
struct TGroupMakerCall
{
    QString folder; // where a new group is saved
    QString file;   // the group edited
    bool edit = false;
};

// jobeditor's command line. Switches start with "/" or "-" and are recognised without regard to
// case; the file or folder comes first where one is expected.
struct EditorCommandLine
{
    enum Kind
    {
        Job,
        Group
    };
    Kind kind = Job;
    TJobEditorCall job;
    TGroupMakerCall group;
    // A job made from nothing (no parameter, "CreateCopy"): owner and sources come from the
    // settings.
    bool fromNothing = true;
    // "CreateFrom": the controls are set from `templateFile` and the job is a new one.
    QString templateFile;
    // The file that "EditCopy", "CreateFrom" or "EditGroup" names but that does not exist (the
    // program shows "Fichier introuvable" and ends); empty when all is well.
    QString missingFile;
};

// `arguments` without the program name; paths in the reversible name form of
// platform/FileNames.h (argumentsOf() gives them so).
EditorCommandLine parseEditorCommandLine(const QStringList &arguments);
// The program's arguments after its name, each decoded as a file name so that a path with bytes
// that are not UTF-8 still names its file.
QStringList argumentsOf(int argc, const char *const *argv);

// The file of a job created in a folder under the typed name (blanks around it dropped): a name
// without extension gets ".SV4", a name ending with ".sv4" in any case keeps it as typed, any
// other extension is replaced by ".SV4". Empty for a blank name, and for a name that is no single
// file name (a "/" in it, or "." / ".."), which would put the job outside the folder.
QString jobFileInFolder(const QString &folder, const QString &name);

// The sources the console handed over for a new job (`SwapData`, folders joined by "|"): taken
// once, so the value is deleted; empty pieces are dropped.
QStringList takeHandedOverSources();
// The owner written into new jobs (`DefaultOnwer`).
QString defaultOwner();

// Tells the console, when it runs, that the copies changed (message 1201 with 10 and 0).
void notifyConsoleOfSave();

// The login's full name when the system has one, else the login name.
QString currentUserName();

} // namespace sv::editor
