/*
 * Edits the report-mail part of a job record: whether to mail, sender, recipient, SMTP server,
 * port, subject and an optional login. Values travel as a Fields snapshot: fields and setFields
 * move it to and from the controls, and loadFrom and storeInto map it to the record. showEvent
 * keeps a snapshot that reject puts back. Profiles save and load the same fields through a profile
 * file. "Tester" runs the external mailer synchronously with a temporary body file, passing the
 * password on its standard input, and the dialog is disabled while it waits. Two process-wide
 * hooks can replace the profile file chooser and observe the mailer's process id.
 */
#include "editor/forms/MailForm.h"

#include "engine/core/ReportMail.h"
#include "platform/IniFile.h"
#include "shared/MailSecurity.h"
#include "shared/ProfileFile.h"
#include "shared/Scrambler.h"
#include "shared/SharedProcs.h"
#include "shared/TranslatableStrings.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

namespace sv::editor::forms {

using shared::MessageBox;

namespace {

// Refusal texts returned by fieldError, in the order its checks run.
const QString kBadSender = QStringLiteral("E-mail de l'envoyeur invalide.");
const QString kBadRecipient = QStringLiteral("E-mail du destinataire invalide.");
const QString kBadServer = QStringLiteral("Serveur SMTP invalide.");
const QString kBadPort = QStringLiteral("Port invalide.");
// The mailer gives up on its own after its connection and transfer time-outs; this only guards
// against a mailer that hangs.
constexpr int kMailerTimeoutMs = 150 * 1000;

// A function-local static shared by every TMailForm. It stays empty until setProfilePathHook sets
// it, and an empty hook means the normal profile dialog is used.
TMailForm::ProfilePathHook &profilePathHook()
{
    static TMailForm::ProfilePathHook hook;
    return hook;
}

// Shared the same way. sendTestMail calls it only when it is set.
TMailForm::MailerStartedHook &mailerStartedHook()
{
    static TMailForm::MailerStartedHook hook;
    return hook;
}

// Only asks for non-blank text containing '@': "a@" passes, "user.example" fails.
bool isAddress(const QString &text)
{
    return !text.trimmed().isEmpty() && text.contains(QLatin1Char('@'));
}

// The port as typed, when it is one a server can listen on; 0 otherwise.
int portNumber(const QString &text)
{
    // toInt fails on blank, non-numeric or overflowing text. Examples: " 25 " gives 25, while "0",
    // "70000", "" and "abc" all give 0.
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : 0;
}

QLabel *buddyLabel(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

QLineEdit *lineEdit(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

// Builds the widgets, layout, tab order and connections, then loads the defaults of a new editor
// record. A form shown on its own therefore starts from the editor defaults, and edit overwrites
// them with the job's values.
TMailForm::TMailForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MailForm"));
    setWindowTitle(QStringLiteral("Configuration Mail"));

    m_sendMail = new QCheckBox(QStringLiteral("Envoyer le rapport par mail"));
    m_sendMail->setObjectName(QStringLiteral("sendMail"));
    m_sender = lineEdit("mailSender");
    m_recipient = lineEdit("mailRecipient");
    m_server = lineEdit("mailServer");
    m_subject = lineEdit("mailSubject");
    m_port = lineEdit("mailPort");
    // Digits only; five of them hold every port number.
    m_port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_port));
    m_port->setMaxLength(5);
    // Wide enough for seven digits plus a margin.
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    m_useAuth = new QCheckBox(QStringLiteral("Requiert authentification"));
    m_useAuth->setObjectName(QStringLiteral("mailUseAuth"));
    m_user = lineEdit("mailUser");
    m_password = lineEdit("mailPassword");
    m_password->setEchoMode(QLineEdit::Password);

    auto *senderLabel = buddyLabel(QStringLiteral("E-mail de l'expéditeur (Obligatoire)"), m_sender);
    auto *recipientLabel = buddyLabel(QStringLiteral("E-mail du destinataire (Obligatoire) :"), m_recipient);
    auto *serverLabel = buddyLabel(QStringLiteral("Serveur SMTP pour l'envoi (Obligatoire) :"), m_server);
    auto *subjectLabel = buddyLabel(QStringLiteral("Sujet de l'e-mail :"), m_subject);
    auto *portLabel = buddyLabel(QStringLiteral("Port SMTP :"), m_port);
    auto *userLabel = buddyLabel(QStringLiteral("Login :"), m_user);
    auto *passwordLabel = buddyLabel(QStringLiteral("Mot de passe :"), m_password);
    // These lists let updateStates grey the labels along with their fields.
    m_mailLabels = {senderLabel, recipientLabel, serverLabel, subjectLabel, portLabel};
    m_authLabels = {userLabel, passwordLabel};

    auto *mailBox = new QGroupBox;
    auto *grid = new QGridLayout(mailBox);
    grid->addWidget(senderLabel, 0, 0, 1, 2);
    grid->addWidget(m_sender, 1, 0, 1, 2);
    grid->addWidget(recipientLabel, 2, 0, 1, 2);
    grid->addWidget(m_recipient, 3, 0, 1, 2);
    grid->addWidget(serverLabel, 4, 0);
    grid->addWidget(portLabel, 4, 1);
    grid->addWidget(m_server, 5, 0);
    grid->addWidget(m_port, 5, 1);
    grid->addWidget(subjectLabel, 6, 0, 1, 2);
    grid->addWidget(m_subject, 7, 0, 1, 2);
    grid->setColumnStretch(0, 1);

    auto *authBox = new QGroupBox;
    auto *authGrid = new QGridLayout(authBox);
    authGrid->addWidget(m_useAuth, 0, 0, 1, 2);
    authGrid->addWidget(userLabel, 1, 0);
    authGrid->addWidget(passwordLabel, 1, 1);
    authGrid->addWidget(m_user, 2, 0);
    authGrid->addWidget(m_password, 2, 1);
    // What the sending will do with the login, said before the user relies on it.
    m_security = new QLabel;
    m_security->setObjectName(QStringLiteral("mailSecurity"));
    m_security->setWordWrap(true);
    authGrid->addWidget(m_security, 3, 0, 1, 2);

    auto *saveProfile = new QPushButton(shared::Txt::MailProfileSave);
    saveProfile->setObjectName(QStringLiteral("saveProfile"));
    auto *loadProfile = new QPushButton(shared::Txt::MailProfileLoad);
    loadProfile->setObjectName(QStringLiteral("loadProfile"));
    m_test = new QPushButton(QStringLiteral("Tester"));
    m_test->setObjectName(QStringLiteral("testMail"));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Annuler"));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(saveProfile);
    buttons->addWidget(loadProfile);
    buttons->addWidget(m_test);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_sendMail);
    layout->addWidget(mailBox);
    layout->addWidget(authBox);
    layout->addLayout(buttons);

    setTabOrder(m_sendMail, m_sender);
    setTabOrder(m_sender, m_recipient);
    setTabOrder(m_recipient, m_server);
    setTabOrder(m_server, m_port);
    setTabOrder(m_port, m_subject);
    setTabOrder(m_subject, m_useAuth);
    setTabOrder(m_useAuth, m_user);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, saveProfile);
    setTabOrder(saveProfile, loadProfile);
    setTabOrder(loadProfile, m_test);
    setTabOrder(m_test, ok);
    setTabOrder(ok, cancel);

    // The mailing box drives only the enabled states. The authentication box and the server, port,
    // user and password edits also rewrite the security note.
    connect(m_sendMail, &QCheckBox::toggled, this, &TMailForm::updateStates);
    connect(m_useAuth, &QCheckBox::toggled, this, &TMailForm::updateStates);
    connect(m_useAuth, &QCheckBox::toggled, this, &TMailForm::updateSecurityText);
    for (QLineEdit *edit : {m_server, m_port, m_user, m_password})
        connect(edit, &QLineEdit::textChanged, this, &TMailForm::updateSecurityText);
    connect(saveProfile, &QPushButton::clicked, this, &TMailForm::saveProfileClicked);
    connect(loadProfile, &QPushButton::clicked, this, &TMailForm::loadProfileClicked);
    connect(m_test, &QPushButton::clicked, this, &TMailForm::sendTestMail);
    connect(ok, &QPushButton::clicked, this, &TMailForm::accept);
    connect(cancel, &QPushButton::clicked, this, &TMailForm::reject);

    // The defaults are loaded last, once every control they set exists.
    loadFrom(shared::JobFile(shared::Defaults::Editor).reportOpt);
}

TMailForm::~TMailForm() = default;

// The job is loaded into the form before it is shown, so showEvent's snapshot holds the job's
// values. The record is written only on acceptance.
bool TMailForm::edit(QWidget *parent, shared::JobFile &job)
{
    TMailForm form(parent);
    form.loadFrom(job.reportOpt);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.storeInto(job.reportOpt);
    return true;
}

// The numeric port is shown as text, and the rest map one to one onto the controls.
void TMailForm::loadFrom(const shared::ReportOpt &r)
{
    Fields f;
    f.sendMail = r.SendMail;
    f.sender = r.MailSender;
    f.recipient = r.MailRcpt;
    f.server = r.MailSMTP;
    f.subject = r.MailSubject;
    f.port = QString::number(r.MailPort);
    f.useAuth = r.MailUseAuth;
    f.user = r.MailUser;
    f.password = r.MailPasswd;
    setFields(f);
}

// The port is stored only when portNumber accepts it. Otherwise the record keeps its previous
// port: with mailing off, checkFields lets an empty or "0" port through, and it is ignored here.
void TMailForm::storeInto(shared::ReportOpt &r) const
{
    const Fields f = fields();
    r.SendMail = f.sendMail;
    r.MailSender = f.sender;
    r.MailRcpt = f.recipient;
    r.MailSMTP = f.server;
    r.MailSubject = f.subject;
    if (const int port = portNumber(f.port))
        r.MailPort = port;
    r.MailUseAuth = f.useAuth;
    r.MailUser = f.user;
    r.MailPasswd = f.password;
}

TMailForm::Fields TMailForm::fields() const
{
    Fields f;
    f.sendMail = m_sendMail->isChecked();
    f.sender = m_sender->text();
    f.recipient = m_recipient->text();
    f.server = m_server->text();
    f.subject = m_subject->text();
    f.port = m_port->text();
    f.useAuth = m_useAuth->isChecked();
    f.user = m_user->text();
    f.password = m_password->text();
    return f;
}

// Ends with updateStates because setChecked emits toggled only when the state changes.
void TMailForm::setFields(const Fields &f)
{
    m_sendMail->setChecked(f.sendMail);
    m_sender->setText(f.sender);
    m_recipient->setText(f.recipient);
    m_server->setText(f.server);
    m_subject->setText(f.subject);
    m_port->setText(f.port);
    m_useAuth->setChecked(f.useAuth);
    m_user->setText(f.user);
    m_password->setText(f.password);
    updateStates();
}

// The test button follows the mailing box. Login and password follow the authentication box alone,
// whatever the mailing box says.
void TMailForm::updateStates()
{
    const bool mail = m_sendMail->isChecked();
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_sender, m_recipient, m_server, m_subject, m_port, m_test})
        w->setEnabled(mail);
    for (QLabel *label : std::as_const(m_mailLabels))
        label->setEnabled(mail);
    const bool auth = m_useAuth->isChecked();
    m_user->setEnabled(auth);
    m_password->setEnabled(auth);
    for (QLabel *label : std::as_const(m_authLabels))
        label->setEnabled(auth);
}

// A login counts only when authentication is ticked and a user or password is typed. A blank or
// non-numeric port reaches mailSecurityText as 0.
void TMailForm::updateSecurityText()
{
    const bool login = m_useAuth->isChecked() && (!m_user->text().isEmpty() || !m_password->text().isEmpty());
    m_security->setText(shared::mailSecurityText(m_server->text(), m_port->text().toInt(), login));
}

namespace {
// The first refusal of the fields, empty when they may be used for mailing.
QString fieldError(const QString &sender, const QString &recipient, const QString &server,
                   const QString &port)
{
    // The first failing check wins, in the order sender, recipient, server, port.
    if (!isAddress(sender))
        return kBadSender;
    if (!isAddress(recipient))
        return kBadRecipient;
    if (server.trimmed().isEmpty())
        return kBadServer;
    // Blank, zero or beyond the last port: no server listens there, and a number too long for the
    // job's integer would be stored as something else than what was typed.
    if (!portNumber(port))
        return kBadPort;
    return {};
}
} // namespace

// With mailing off, nothing is checked and "OK" closes with the fields as they are.
bool TMailForm::checkFields()
{
    if (!m_sendMail->isChecked())
        return true;
    const QString error = fieldError(m_sender->text(), m_recipient->text(), m_server->text(), m_port->text());
    if (error.isEmpty())
        return true;
    MessageBox::critical(this, error);
    return false;
}

// Taken on every show, so a form shown again is restored to its latest shown state.
void TMailForm::showEvent(QShowEvent *event)
{
    m_shown = fields();
    QDialog::showEvent(event);
}

// Refused while a test message is being sent, and when an enabled mailing has a field error.
void TMailForm::accept()
{
    if (m_sending || !checkFields())
        return;
    QDialog::accept();
}

// Refused while sending, because setFields would otherwise change the fields under the running
// test.
void TMailForm::reject()
{
    if (m_sending)
        return;
    // Every field as it was when the dialog was shown, the mailing box too: a change the user
    // cancelled must not stay behind.
    setFields(m_shown);
    QDialog::reject();
}

// Keeps the window open while sendTestMail waits in its own event loop.
void TMailForm::closeEvent(QCloseEvent *event)
{
    if (m_sending) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// --- profiles ----------------------------------------------------------------------------------

void TMailForm::setProfilePathHook(ProfilePathHook hook)
{
    // The hook is static, so it applies to every form until it is replaced.
    profilePathHook() = std::move(hook);
}

// With a hook, its path is used, and a save path without a suffix gets the profile extension:
// "mail" becomes "mail." plus that extension. Without a hook, the dialog's answer is returned as
// it is.
QString TMailForm::chooseProfile(bool save)
{
    QString path;
    if (profilePathHook())
        path = profilePathHook()(save);
    else
        return shared::AskProfileFile(
            this, save, save ? QStringLiteral("Sauvegarder le profil") : QStringLiteral("Charger un profil"));
    if (save && !path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + shared::Txt::ProfileExtension;
    return path;
}

// An empty path means no file was chosen, and nothing is written.
void TMailForm::saveProfileClicked()
{
    const QString path = chooseProfile(true);
    if (!path.isEmpty())
        saveProfile(path);
}

// An empty path means no file was chosen, and nothing is read.
void TMailForm::loadProfileClicked()
{
    const QString path = chooseProfile(false);
    if (!path.isEmpty())
        loadProfile(path);
}

// The recipient field goes into the profile's recipients, and the port stays as typed text.
bool TMailForm::saveProfile(const QString &path)
{
    const Fields f = fields();
    shared::MailProfile p;
    p.sender = f.sender;
    p.recipients = f.recipient;
    p.server = f.server;
    p.port = f.port;
    p.subject = f.subject;
    p.useAuth = f.useAuth;
    p.login = f.user;
    p.password = f.password;
    QString error;
    if (!shared::writeMailProfile(path, p, &error)) {
        MessageBox::critical(this, error);
        return false;
    }
    // What the file holds now must give back the typed password; when it does not (the password
    // has characters the stored form cannot carry), the field is emptied so that the user sees
    // it was not kept. Without authentication the profile holds no password to compare.
    if (f.useAuth) {
        // The digest kept in the file's "Data" section under "PassVfy" is compared
        // case-insensitively with the digest of the typed password.
        const platform::IniFile ini(path);
        if (ini.readString(QStringLiteral("Data"), QStringLiteral("PassVfy"))
                .compare(shared::PasswordDigest(f.password), Qt::CaseInsensitive) != 0)
            m_password->clear();
    }
    return true;
}

// Any result other than Ok gives the same refusal, and the fields are left untouched.
bool TMailForm::loadProfile(const QString &path)
{
    shared::MailProfile p;
    const shared::ProfileLoadInfo info = shared::readMailProfile(path, &p);
    if (info.result != shared::ProfileLoad::Ok) {
        // A missing file has no type either: the same refusal.
        MessageBox::critical(this, shared::Txt::ConfigTypeMismatch);
        return false;
    }
    // Starts from the current fields, so the mailing box keeps its state.
    Fields f = fields();
    f.sender = p.sender;
    f.recipient = p.recipients;
    f.server = p.server;
    f.subject = p.subject;
    f.port = p.port;
    f.useAuth = p.useAuth;
    // A profile without authentication leaves the typed user and password in place.
    if (p.useAuth) {
        f.user = p.login;
        f.password = p.password;
    }
    setFields(f);
    return true;
}

// --- test message ------------------------------------------------------------------------------

void TMailForm::setMailerStartedHook(MailerStartedHook hook)
{
    mailerStartedHook() = std::move(hook);
}

QString TMailForm::testSubject()
{
    return QStringLiteral("Sarvio - Message de test");
}

QString TMailForm::testBody()
{
    return QStringLiteral("Ceci est un message de test envoyé par Sarvio.\r\n"
                          "Si vous le recevez, les rapports de copie vous parviendront avec ces paramètres.");
}

// %1 is filled by sendTestMail with the trimmed recipient.
QString TMailForm::testSentText()
{
    return QStringLiteral("Le message de test a été envoyé à %1.");
}

// %1 is filled with the reason for the failure.
QString TMailForm::testFailedText()
{
    return QStringLiteral("L'envoi du message de test a échoué :\r\n%1");
}

// Built from the current fields. The port goes through portNumber, so an invalid one is sent as
// "-pt:0". The body file is always the last argument, and without authentication the input is
// empty.
TMailForm::MailerCommand TMailForm::testMailCommand(const QString &bodyFile) const
{
    const Fields f = fields();
    MailerCommand command;
    command.program = shared::GetBinDir() + engine::kMailerProgram;
    command.args << QStringLiteral("-__ISSV_") << QStringLiteral("-h:") + f.server.trimmed()
                 << QStringLiteral("-f:") + f.sender.trimmed()
                 << QStringLiteral("-t:") + f.recipient.trimmed()
                 << QStringLiteral("-pt:") + QString::number(portNumber(f.port))
                 << QStringLiteral("-s:") + testSubject() << QStringLiteral("-ma:") + engine::kMailerName;
    if (f.useAuth) {
        // The password travels on the mailer's standard input: a command line is readable by
        // every user of the machine.
        command.args << QStringLiteral("-lg") << QStringLiteral("-usr:") + f.user
                     << QStringLiteral("-pw:") + engine::kPasswordFromStdin;
        // The trailing newline ends the line the mailer reads the password from.
        command.input = f.password.toUtf8() + '\n';
    }
    command.args << QStringLiteral("-bf:") + bodyFile;
    return command;
}

// Checks run in this order: already sending, field errors, mailer present and executable, body
// file written. Each failure shows a message and returns false before the dialog is disabled.
bool TMailForm::sendTestMail()
{
    if (m_sending)
        return false;
    const QString error = fieldError(m_sender->text(), m_recipient->text(), m_server->text(), m_port->text());
    if (!error.isEmpty()) {
        MessageBox::critical(this, error);
        return false;
    }
    const QFileInfo mailer(shared::GetBinDir() + engine::kMailerProgram);
    if (!mailer.isFile() || !mailer.isExecutable()) {
        MessageBox::critical(this, engine::kMailerMissing);
        return false;
    }

    // The body file goes with this object, whatever happens below.
    QTemporaryFile body(QDir::tempPath() + QStringLiteral("/SarXXXXXX.txt"));
    const QByteArray bytes = testBody().toUtf8() + "\r\n";
    // A short write counts as a failure, just like a failed open or flush.
    if (!body.open() || body.write(bytes) != bytes.size() || !body.flush()) {
        MessageBox::critical(this, testFailedText().arg(body.errorString()));
        return false;
    }
    body.close();

    const MailerCommand command = testMailCommand(body.fileName());
    QProcess process;
    // Standard output is discarded, and standard error is kept for the failure reason.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(QProcess::nullDevice());

    // From here until the restore, m_sending blocks accept, reject, closing and a second test.
    m_sending = true;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    process.start(command.program, command.args);
    // A mailer that cannot be started reports Qt's process error.
    if (!process.waitForStarted()) {
        failure = process.errorString();
    } else {
        if (mailerStartedHook())
            mailerStartedHook()(process.processId());
        // Closing the write channel gives the mailer end-of-input once the password, if any, has
        // been written.
        process.write(command.input);
        process.closeWriteChannel();
        // The nested loop ends on finished or after kMailerTimeoutMs. It is skipped when the
        // mailer has already exited.
        if (process.state() != QProcess::NotRunning) {
            QEventLoop loop;
            connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(kMailerTimeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Still running after the loop means the time-out hit: the mailer is killed and given up
        // to 5 s to end.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
            failure = QStringLiteral("Le serveur SMTP n'a pas répondu à temps.");
        } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            // The mailer's first line says why, in French, after its own name.
            QString text =
                QString::fromUtf8(process.readAllStandardError()).section(QLatin1Char('\n'), 0, 0).trimmed();
            // The six-character "qmsv :" prefix is dropped. An empty first line falls back to a
            // text with the exit code.
            if (text.startsWith(QStringLiteral("qmsv :")))
                text = text.mid(6).trimmed();
            failure =
                text.isEmpty()
                    ? QStringLiteral("le programme d'envoi s'est arrêté (code %1).").arg(process.exitCode())
                    : text;
        }
    }
    // Undone in reverse order, with m_sending cleared last, so the dialog accepts input again
    // before the result is shown.
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    m_sending = false;

    if (!failure.isEmpty()) {
        MessageBox::critical(this, testFailedText().arg(failure));
        return false;
    }
    // The message names the recipient as it was sent, trimmed.
    MessageBox::information(this, testSentText().arg(m_recipient->text().trimmed()));
    return true;
}

} // namespace sv::editor::forms
