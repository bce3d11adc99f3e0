#pragma once

#include "shared/JobFile.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sv::editor::forms {

// "Configuration Mail": how the copy report of a job is mailed (section `ReportOpt`). The dialog
// edits a copy of the fields; "OK" checks them and only then are they stored into the job,
// "Annuler" puts back every field as it was when the dialog was shown, the "Envoyer le rapport
// par mail" box included, and leaves the job as it was.
//
// "Tester" sends a test message through the suite's mailer with the values typed; the password
// goes to the mailer's standard input, never on its command line.
class TMailForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMailForm(QWidget *parent = nullptr);
    ~TMailForm() override;

    // Shows the dialog over the job's values; true when validated (the job then holds them).
    static bool edit(QWidget *parent, shared::JobFile &job);

    void loadFrom(const shared::ReportOpt &report);
    // Writes the fields into the record. A port that is not a number from 1 to 65535 leaves the
    // record's port as it was (the check refuses it when the report is mailed).
    void storeInto(shared::ReportOpt &report) const;

    // The closing check of "OK", in order, stopping at the first failure (error box). Nothing is
    // checked when the report is not mailed.
    bool checkFields();

    // Profiles (".svc", type "maildata"). False when nothing was written / loaded (the user was
    // told why).
    bool saveProfile(const QString &path);
    bool loadProfile(const QString &path);
    // Test seam for the file dialogs of "Sauv. Profil" / "Chrg. Profil": the hook answers with
    // the chosen path (empty: cancelled) instead of showing a dialog.
    using ProfilePathHook = std::function<QString(bool save)>;
    static void setProfilePathHook(ProfilePathHook hook);

    // The mailer's command for a test message whose body is in `bodyFile`.
    struct MailerCommand
    {
        QString program;
        QStringList args;
        QByteArray input; // standard input: the password and a line feed, or nothing
    };
    MailerCommand testMailCommand(const QString &bodyFile) const;
    // "Tester": checks the fields as "OK" does, sends the test message and tells the result.
    // True when the mailer reports the message as sent.
    bool sendTestMail();
    // Test seam: called with the mailer's process id once it runs, before it gets its password.
    using MailerStartedHook = std::function<void(qint64 pid)>;
    static void setMailerStartedHook(MailerStartedHook hook);

    static QString testSubject();
    static QString testBody();
    static QString testSentText();
    static QString testFailedText();

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Fields
    {
        bool sendMail = false;
        QString sender;
        QString recipient;
        QString server;
        QString subject;
        QString port;
        bool useAuth = false;
        QString user;
        QString password;
    };
    Fields fields() const;
    void setFields(const Fields &f);
    void updateStates();
    QString chooseProfile(bool save);
    void saveProfileClicked();
    void loadProfileClicked();

    QCheckBox *m_sendMail = nullptr;
    QLineEdit *m_sender = nullptr;
    QLineEdit *m_recipient = nullptr;
    QLineEdit *m_server = nullptr;
    QLineEdit *m_subject = nullptr;
    QLineEdit *m_port = nullptr;
    QCheckBox *m_useAuth = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QList<QLabel *> m_mailLabels;
    QList<QLabel *> m_authLabels;
    QPushButton *m_test = nullptr;
    Fields m_shown;
    bool m_sending = false;
};

} // namespace sv::editor::forms
