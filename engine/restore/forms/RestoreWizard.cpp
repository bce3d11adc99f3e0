/*
 * Opens the restore entry's modal windows, each built on the stack and run with exec, so a call
 * returns only once its window closes.
 */
#include "RestoreWizard.h"

#include "CantRestoreForm.h"
#include "DecryptForm.h"
#include "RestoreWin.h"

namespace sv::engine::forms {

void ShowRestoreWizard(const QString &file)
{
    TRestoreWin wizard;
    wizard.open(file);
    wizard.exec();
}

void ShowCantRestoreWindow(const QString &file)
{
    (void)file;
    TCantRestoreForm form;
    form.exec();
}

void ShowDecryptWindow()
{
    TDecryptForm form;
    form.exec();
}

} // namespace sv::engine::forms
