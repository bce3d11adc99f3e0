#pragma once

#include "editor/EditorCall.h"
#include "editor/forms/EditorDialogs.h"
#include "shared/JobFile.h"

#include <QDialog>
#include <QStringList>

namespace sv::editor::forms {

// "Sarvio - Créateur de copie": the eight pages that make or edit one job file.
class TJobWizardForm : public QDialog
{
    Q_OBJECT

public:
    TJobWizardForm(const TJobEditorCall &call, const EditorDialogs &dialogs, QWidget *parent = nullptr);
    ~TJobWizardForm() override;

    // Sets every control from the job file before the wizard is shown (edit and template calls).
    // False with a French text when the file cannot be read.
    [[nodiscard]] bool loadJob(const QString &file, QString *error = nullptr);
    // A job made from nothing: the owner and the source folders the settings hand over.
    void startNewJob(const QString &owner, const QStringList &sources);

    // True once the job file has been written.
    bool saved() const;
    // The file written (or to be written in edit mode).
    QString savedFile() const;
};

} // namespace sv::editor::forms
