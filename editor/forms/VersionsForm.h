#pragma once

#include "shared/JobFile.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;
class QGroupBox;

namespace sv::editor::forms {

// "Gestion des anciennes versions": the deletion of the oldest versions of a job whose target
// changes at each run. "Fermer" stores the choice into the record; closing the window any other
// way leaves the record as it was.
class TVersionsForm : public QDialog
{
    Q_OBJECT

public:
    // Shows the dialog over the record; true when it was closed with "Fermer" and stored.
    static bool edit(QWidget *parent, shared::JobFile &job);

    explicit TVersionsForm(const shared::JobFile &job, QWidget *parent = nullptr);

    void loadFrom(const shared::JobFile &job);
    void storeInto(shared::JobFile &job) const;

public Q_SLOTS:
    void accept() override;

private:
    void updateStates();
    void refillBlanks();

    QRadioButton *m_none = nullptr;
    QRadioButton *m_byCount = nullptr;
    QRadioButton *m_byAge = nullptr;
    QLineEdit *m_count = nullptr;
    QLineEdit *m_hours = nullptr;
    QWidget *m_countLabel = nullptr;
    QWidget *m_hoursLabel = nullptr;
    QGroupBox *m_moment = nullptr;
    QRadioButton *m_before = nullptr;
    QRadioButton *m_after = nullptr;
};

} // namespace sv::editor::forms
