/*
 * Fills an EditorDialogs table with the static entry points of the editor's option forms, one per
 * opener, and returns it by value.
 */
#include "editor/forms/StandardEditorDialogs.h"

#include "editor/forms/FilterLibraryForm.h"
#include "editor/forms/FtpForm.h"
#include "editor/forms/LanOptionsForm.h"
#include "editor/forms/MailForm.h"
#include "editor/forms/ProgramForm.h"
#include "editor/forms/SerialForm.h"
#include "editor/forms/VersionsForm.h"

namespace sv::editor::forms {

EditorDialogs standardEditorDialogs()
{
    EditorDialogs dialogs;
    dialogs.ftp = &TFtpForm::edit;
    dialogs.checkFtp = &TFtpForm::check;
    dialogs.lan = &TLanOptionsForm::edit;
    dialogs.mail = &TMailForm::edit;
    // TProgramForm has a single edit() with a before flag, so each lambda fixes it: true for the
    // pre-copy program, false for the post-copy one.
    dialogs.programBefore = [](QWidget *parent, shared::JobFile &job) {
        return TProgramForm::edit(parent, job, true);
    };
    dialogs.programAfter = [](QWidget *parent, shared::JobFile &job) {
        return TProgramForm::edit(parent, job, false);
    };
    dialogs.versions = &TVersionsForm::edit;
    dialogs.filters = &TFilterLibraryForm::useFilterLibrary;
    dialogs.serial = &TSerialForm::readSerial;
    return dialogs;
}

} // namespace sv::editor::forms
