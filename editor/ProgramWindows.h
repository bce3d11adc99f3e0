#pragma once

#include "editor/EditorApp.h"

#include <memory>

namespace sv::editor {

namespace forms {
class TGroupCreatorForm;
class TJobWizardForm;
} // namespace forms

// The windows of jobeditor: the job wizard with the editor's own option dialogs, and the group
// creator. The option dialogs are built when first opened and fill their drive lists and WebDrive
// connections then, so nothing is left to fill once the windows exist.
class ProgramWindows final : public EditorWindows
{
public:
    ProgramWindows();
    ~ProgramWindows() override;

    QDialog *makeJobWizard(const TJobEditorCall &call) override;
    [[nodiscard]] bool loadJob(const QString &file, QString *error) override;
    void startNewJob(const QString &owner, const QStringList &sources) override;
    QDialog *makeGroupCreator(const TGroupMakerCall &call) override;

    forms::TJobWizardForm *wizard() const { return m_wizard.get(); }
    forms::TGroupCreatorForm *groupCreator() const { return m_groupCreator.get(); }

private:
    std::unique_ptr<forms::TJobWizardForm> m_wizard;
    std::unique_ptr<forms::TGroupCreatorForm> m_groupCreator;
};

} // namespace sv::editor
