#pragma once

#include "shared/JobFile.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sv::editor::forms {

// Wizard page "Compression": the archive's name, its protection and where it is built.
class CompressionPage : public QWidget
{
    Q_OBJECT

public:
    explicit CompressionPage(QWidget *parent = nullptr);

    // The `ZipOpt` keys but `Use`, which the method page owns. Loading asks nothing.
    void loadFrom(const shared::JobFile &job);
    void storeInto(shared::JobFile &job) const;
    // The check when the wizard leaves the page: shows its message and returns false to stay.
    bool checkLeave();

    QString archiveName() const;
    bool isProtected() const;
    QString workingFolder() const;

    // The working folder a blank field stands for: the system's temporary folder + "SvTemp/".
    static QString defaultWorkingFolder();

private:
    void updateStates();
    void fillBlankWorkingFolder();
    void browseWorkingFolder();

    QLineEdit *m_archiveName = nullptr;
    QCheckBox *m_protect = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_confirmLabel = nullptr;
    QLineEdit *m_confirm = nullptr;
    QLabel *m_cipherLabel = nullptr;
    QComboBox *m_cipher = nullptr;
    int m_loadedCipher = shared::ZipEncryptionAes256; // the job's own value, kept while its choice stands
    QCheckBox *m_inPlace = nullptr;
    QLineEdit *m_workingFolder = nullptr;
    QPushButton *m_browse = nullptr;
    QCheckBox *m_justStore = nullptr;
    QCheckBox *m_realTime = nullptr;
};

} // namespace sv::editor::forms
