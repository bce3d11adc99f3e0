#pragma once

#include "shared/JobFile.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace sv::editor::forms {

// "Programme pré-copie" and "Programme post-copie": the program a job runs before or after its
// copy. "OK" checks the fields and stores them into the record; "&Annuler" leaves it as it was.
class TProgramForm : public QDialog
{
    Q_OBJECT

public:
    // Shows the dialog of the program before (`before`) or after the copy over the record; true
    // when it was closed with "OK" and stored.
    static bool edit(QWidget *parent, shared::JobFile &job, bool before);

    TProgramForm(const shared::JobFile &job, bool before, QWidget *parent = nullptr);

    void loadFrom(const shared::JobFile &job);
    // Stores the fields; call after checkAll() accepted them.
    void storeInto(shared::JobFile &job) const;
    // The closing check of "OK"; shows the refusal and returns false when a field is wrong.
    bool checkAll();

    // Test seam: when set, "..." takes the program from the hook (empty: cancelled) instead of
    // showing the file dialog.
    using BrowseHook = std::function<QString(const QString &start)>;
    static void setBrowseHook(BrowseHook hook);

public Q_SLOTS:
    void accept() override;

private:
    void updateStates();
    void browse();

    bool m_before;
    QCheckBox *m_use = nullptr;
    QLineEdit *m_path = nullptr;
    QPushButton *m_browse = nullptr;
    QLineEdit *m_parameters = nullptr;
    QComboBox *m_showMode = nullptr;
    // Before the copy only.
    QRadioButton *m_parallel = nullptr;
    QRadioButton *m_waitTime = nullptr;
    QRadioButton *m_waitEnd = nullptr;
    QLineEdit *m_seconds = nullptr;
    QWidget *m_secondsLabel = nullptr;
    QGroupBox *m_advanced = nullptr;
    QCheckBox *m_useCode = nullptr;
    QRadioButton *m_abortEqual = nullptr;
    QRadioButton *m_abortLower = nullptr;
    QRadioButton *m_abortGreater = nullptr;
    QLineEdit *m_code = nullptr;
    QList<QWidget *> m_followUse;
};

} // namespace sv::editor::forms
