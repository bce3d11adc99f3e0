/*
 * Builds the editor's job wizard and group creator on request and owns each one, so the returned
 * dialog pointer stays valid while this object lives. loadJob and startNewJob forward to the
 * wizard, so makeJobWizard must run first. Each make call replaces, and so destroys, the earlier
 * window of its kind.
 */
#include "editor/ProgramWindows.h"

#include "editor/forms/GroupCreatorForm.h"
#include "editor/forms/JobWizardForm.h"
#include "editor/forms/StandardEditorDialogs.h"

namespace sv::editor {

ProgramWindows::ProgramWindows() = default;
ProgramWindows::~ProgramWindows() = default;

QDialog *ProgramWindows::makeJobWizard(const TJobEditorCall &call)
{
    m_wizard = std::make_unique<forms::TJobWizardForm>(call, forms::standardEditorDialogs());
    return m_wizard.get();
}

bool ProgramWindows::loadJob(const QString &file, QString *error)
{
    return m_wizard->loadJob(file, error);
}

void ProgramWindows::startNewJob(const QString &owner, const QStringList &sources)
{
    m_wizard->startNewJob(owner, sources);
}

QDialog *ProgramWindows::makeGroupCreator(const TGroupMakerCall &call)
{
    m_groupCreator = std::make_unique<forms::TGroupCreatorForm>(call);
    return m_groupCreator.get();
}

} // namespace sv::editor
