#pragma once

#include "shared/JobFile.h"

#include <QWidget>

class QLineEdit;

namespace sv::editor::forms {

// Wizard page "Terminé": the job's name (its file name), owner, description, restore
// information and visibility.
class FinishPage : public QWidget
{
    Q_OBJECT

public:
    explicit FinishPage(QWidget *parent = nullptr);

    // `Infos`/`Owner`, `Description`, `RstOpt`/`Use`, `CopySVLoader`, `MiscOpt`/`VsHide`.
    void loadFrom(const shared::JobFile &job);
    void storeInto(shared::JobFile &job) const;

    QString jobName() const;
    void setJobName(const QString &name);
    void setOwner(const QString &owner);
    // Edit mode: the name shows the edited file's name and cannot be changed.
    void setEditedFile(const QString &path);
    // Synchronisation keeps no restore information: both boxes are disabled.
    void setSynchronisation(bool on);
    // Called each time the wizard shows the page.
    void enterPage();

    QLineEdit *nameEdit() const;
};

} // namespace sv::editor::forms
