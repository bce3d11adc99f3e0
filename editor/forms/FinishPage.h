#pragma once

#include "shared/JobFile.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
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

    // The characters a job name cannot hold, and the name field's hint that lists them.
    static bool isRefusedNameChar(QChar c);
    static QString nameHint();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restoreInfoToggled(bool on);
    void nameEdited(const QString &typed);
    void refuseName();
    void updateStates();

    bool m_synchronisation = false;
    bool m_loading = false;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_owner = nullptr;
    QLineEdit *m_description = nullptr;
    QCheckBox *m_restoreInfo = nullptr;
    QCheckBox *m_standalone = nullptr;
    QComboBox *m_visibility = nullptr;
};

} // namespace sv::editor::forms
