#pragma once

#include "shared/JobFile.h"

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace sv::editor::forms {

// "Configuration FTP": a target on an FTP server mounted as a drive letter by WebDrive (section
// `FTPOptions`). Either the job creates the WebDrive connection itself from the server, account
// and drive letter typed here, or it uses a connection already defined in WebDrive. "&OK" checks
// the fields (CheckFtpSettings) and makes the backup folder on that drive the wizard's target;
// "&Annuler" puts back the fields as they were when the dialog was shown and leaves the job as it
// was.
class TFtpForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFtpForm(QWidget *parent = nullptr);
    ~TFtpForm() override;

    // Shows the dialog over the job's values; true when validated: the job then holds them, and
    // `target` (when given) the drive path of the backup folder when a drive letter is set.
    static bool edit(QWidget *parent, shared::JobFile &job, QString *target);
    // The check as the wizard runs it when it leaves the target page, the dialog not shown. When
    // the server is missing the dialog is shown so the user can complete it (what is validated
    // there is stored into the job) and the check fails all the same.
    static bool check(QWidget *parent, shared::JobFile &job);

    void loadFrom(const shared::FTPOptions &ftp);
    void storeInto(shared::FTPOptions &ftp) const;

    // CheckFtpSettings: the messages of the check; true when it passes. Called from "&OK" with the
    // dialog shown, or from check() with the dialog hidden.
    bool checkFtpSettings();
    // The target "&OK" gives: the drive root of the letter followed by the backup folder; empty
    // when the drive field is empty.
    QString targetPath() const;
    // The target set by the last "&OK".
    QString acceptedTarget() const { return m_target; }

    // Fills the connection list with the connections defined in WebDrive.
    void listWebDriveConnections();

    bool saveProfile(const QString &path);
    bool loadProfile(const QString &path);
    using ProfilePathHook = std::function<QString(bool save)>;
    static void setProfilePathHook(ProfilePathHook hook);

    // Test seam for the console started to configure WebDrive (StartConsoleElevated by default).
    using ConsoleStarter = std::function<bool(const QString &arg)>;
    static void setConsoleStarter(ConsoleStarter starter);

    static QString noServerText();
    static QString badDriveText();
    static QString webDriveNotConfiguredText();

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Fields
    {
        int method = -1;
        bool useCreated = false;
        QString connection;
        QString server;
        QString directory;
        QString user;
        QString password;
        QString disk;
    };
    Fields fields() const;
    void setFields(const Fields &f);
    void updateStates();
    // The chosen connection's drive letter in the drive field, or the current letter ("X" when
    // the field is empty) when the connection has none.
    void refreshDriveLetter();
    void selectConnection(const QString &name);
    QString chooseProfile(bool save);

    QComboBox *m_method = nullptr;
    QRadioButton *m_dynamic = nullptr;
    QRadioButton *m_existing = nullptr;
    QComboBox *m_connections = nullptr;
    QLineEdit *m_server = nullptr;
    QLineEdit *m_directory = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_disk = nullptr;
    QList<QLabel *> m_dynamicLabels;
    Fields m_shown;
    QString m_target;
    bool m_acceptedFromCheck = false;
    bool m_settingFields = false;
};

} // namespace sv::editor::forms
