#pragma once

#include "shared/JobFile.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace sv::editor::forms {

// Wizard page "Encryptage": the method and the password of the per-file encryption, or the
// question at copy time.
class EncryptionPage : public QWidget
{
    Q_OBJECT

public:
    explicit EncryptionPage(QWidget *parent = nullptr);

    // The `EncryptOpt` keys but `Use`, which the method page owns. Loading asks nothing.
    void loadFrom(const shared::JobFile &job);
    void storeInto(shared::JobFile &job) const;
    bool checkLeave();

    // Either "Encrypter" box of the method page.
    void setEncryptionOn(bool on);

private:
    void updateStates();

    bool m_encryptionOn = false;
    // What the job held when loaded: changing the method of a job that already encrypts means
    // its next run copies and encrypts its files again, which the page says.
    int m_loadedMethod = shared::EncryptMethodStrong;
    bool m_loadedUse = false;
    QLabel *m_methodLabel = nullptr;
    QComboBox *m_method = nullptr;
    QLabel *m_methodNote = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_confirmLabel = nullptr;
    QLineEdit *m_confirm = nullptr;
    QCheckBox *m_ask = nullptr;
};

} // namespace sv::editor::forms
