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

EditorCommandLine parseEditorCommandLine(const QStringList &arguments); // without the program name

// The file of a job created in a folder under the typed name: the name's extension, whatever it
// is, becomes ".SV4". Empty for a blank name.
QString jobFileInFolder(const QString &folder, const QString &name);

// Tells the console, when it runs, that the copies changed (message 1201 with 10 and 0).
void notifyConsoleOfSave();

// The login's full name when the system has one, else the login name.
QString currentUserName();

} // namespace sv::editor
