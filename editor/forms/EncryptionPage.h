#pragma once

#include "shared/JobFile.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace sv::editor::forms {

// Wizard page "Encryptage": the password of the per-file encryption, or the question at copy
// time.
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
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_confirmLabel = nullptr;
    QLineEdit *m_confirm = nullptr;
    QCheckBox *m_ask = nullptr;
};

} // namespace sv::editor::forms
