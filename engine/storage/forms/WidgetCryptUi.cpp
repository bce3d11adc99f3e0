/*
 * Implements CryptUi with widgets: both password questions go to their forms' modal ask functions,
 * and each progress window is a FormCryptProgress.
 */
#include "WidgetCryptUi.h"

#include "AskPasswordForm.h"
#include "CryptProgressForm.h"
#include "PasswordEntryForm.h"
#include "engine/core/EngineUi.h"

namespace sv::engine::forms {

bool WidgetCryptUi::passwordEntry(QString *password)
{
    return TPasswordEntryForm::ask(password);
}

bool WidgetCryptUi::askPassword(QString *password, int wording)
{
    return TAskPasswordForm::ask(password, wording);
}

std::unique_ptr<CryptProgress> WidgetCryptUi::progressWindow(const QString &fileName, bool encrypt,
                                                             TCopyRun *run)
{
    // Visibility is decided once, when the window is made; a later change of showsCopyWindow()
    // does not show or hide it.
    return std::make_unique<FormCryptProgress>(fileName, encrypt, run,
                                               EngineUi::instance().showsCopyWindow());
}

} // namespace sv::engine::forms
