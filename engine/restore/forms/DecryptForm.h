#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace sv::engine::forms {

// The manual decryption window ("Décryptage manuel"): a password typed twice, then one file or a
// list of folders decrypted in place with the job cipher.
class TDecryptForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TDecryptForm(QWidget *parent = nullptr);

    QLineEdit *password() const { return m_password; }
    QLineEdit *confirmation() const { return m_confirmation; }
    QRadioButton *fileMode() const { return m_fileMode; }
    QRadioButton *folderMode() const { return m_folderMode; }
    QLineEdit *path() const { return m_path; }
    QListWidget *folders() const { return m_folders; }
    QCheckBox *subfolders() const { return m_subfolders; }
    QPushButton *decryptButton() const { return m_decrypt; }
    QWidget *progressPanel() const { return m_panel; }
    // Adds a folder to the list (the "+" and "Ajout manuel" buttons).
    void addFolder(const QString &folder);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateModes();
    void decrypt();
    void removeSelected();

    QLineEdit *m_password;
    QLineEdit *m_confirmation;
    QRadioButton *m_fileMode;
    QRadioButton *m_folderMode;
    QLineEdit *m_path;
    QPushButton *m_browse;
    QListWidget *m_folders;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_manual;
    QCheckBox *m_subfolders;
    QWidget *m_panel;
    QProgressBar *m_bar;
    QPushButton *m_decrypt;
};

} // namespace sv::engine::forms
