#pragma once

#include <QDialog>

class QLineEdit;

namespace sv::console::forms {

// "Configuration WebDrive": the paths of the WebDrive program and of its command-line companion.
// Shown, it reads WebDriveAppPath and WebDriveCmdAppPath; "&OK" writes both and marks WebDrive
// as configured.
class TWebDriveConfForm : public QDialog
{
    Q_OBJECT

public:
    explicit TWebDriveConfForm(QWidget *parent = nullptr);
    ~TWebDriveConfForm() override;

    // Where "&Parcourir" starts when the field names no existing file: the "WebDrive" folder of
    // the program files folder when it exists, else the suite's program folder, where the
    // suite's own replacement lives.
    static QString browseStartFolder(const QString &current);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void browse(QLineEdit *edit);
    void save();

    QLineEdit *m_appPath = nullptr;
    QLineEdit *m_cmdPath = nullptr;
};

} // namespace sv::console::forms
