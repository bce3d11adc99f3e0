/*
 * Builds the FTP settings dialog of a backup job and carries the job's FTPOptions into the widgets
 * (loadFrom, setFields) and back (fields, storeInto). edit runs the dialog modally and writes the
 * options and the drive target back only when it is accepted. check validates without showing the
 * dialog, unless the server is missing; in that case it shows the dialog and stores the options
 * only if the user accepts there. m_settingFields stops the drive-letter refresh while fields are
 * filled from code, and reject restores the m_shown snapshot taken at show time. Two process-wide
 * hooks, when set, replace the profile file dialog and the elevated console launch.
 */
#include "editor/forms/FtpForm.h"

#include "shared/FastReg.h"
#include "shared/ProfileFile.h"
#include "shared/SharedProcs.h"
#include "shared/TranslatableStrings.h"
#include "shared/WebDrive.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace sv::editor::forms {

using shared::MessageBox;

namespace {

// Drive letter shown when neither the job nor the chosen WebDrive connection gives one.
const QChar kDefaultDrive = QLatin1Char('X');

// A function-local static, so it exists on first use; an empty hook makes chooseProfile fall back
// to the file dialog.
TFtpForm::ProfilePathHook &profilePathHook()
{
    static TFtpForm::ProfilePathHook hook;
    return hook;
}

// When empty, checkFtpSettings starts the console elevated instead.
TFtpForm::ConsoleStarter &consoleStarter()
{
    static TFtpForm::ConsoleStarter starter;
    return starter;
}

// The drive field names one drive: a single letter from A to Z once trimmed. Anything else would
// make a target on a drive that cannot exist.
bool isDriveLetter(const QString &text)
{
    // For example, " x " trims to "x" and upper-cases to "X", which passes; "XY", "" and "1" fail.
    const QString t = text.trimmed();
    if (t.size() != 1)
        return false;
    const QChar c = t.at(0).toUpper();
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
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

QPushButton *button(const QString &text, const char *name)
{
    auto *b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TFtpForm::TFtpForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FtpForm"));
    setWindowTitle(QStringLiteral("Configuration FTP"));

    auto *title = new QLabel(QStringLiteral("Paramètres FTP"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *subtitle = new QLabel(QStringLiteral("Configurer Sarvio pour sauvegarder sur un compte distant"));
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("header"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->addWidget(title);
    headerLayout->addWidget(subtitle);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    m_method = new QComboBox;
    m_method->setObjectName(QStringLiteral("method"));
    m_method->addItem(QStringLiteral("Sauvegarder avec WebDrive"));
    // No method is selected here; showEvent selects the first one if nothing set one before the
    // dialog appears.
    m_method->setCurrentIndex(-1);
    auto *methodLabel = buddyLabel(QStringLiteral("Méthode : "), m_method);

    m_dynamic = new QRadioButton(QStringLiteral("Créer la connexion dynamiquement"));
    m_dynamic->setObjectName(QStringLiteral("dynamicConnection"));
    m_existing = new QRadioButton(QStringLiteral("Utiliser une connexion pré-existante"));
    m_existing->setObjectName(QStringLiteral("existingConnection"));
    m_connections = new QComboBox;
    m_connections->setObjectName(QStringLiteral("connections"));
    m_server = lineEdit("server");
    m_directory = lineEdit("directory");
    m_user = lineEdit("user");
    m_password = lineEdit("password");
    m_password->setEchoMode(QLineEdit::Password);
    m_disk = lineEdit("disk");
    // The field takes one letter, so its width is about four wide characters plus padding.
    m_disk->setMaximumWidth(m_disk->fontMetrics().horizontalAdvance(QStringLiteral("XXXX")) + 16);

    auto *serverLabel = buddyLabel(QStringLiteral("Serveur (de la forme ftp.serveur.com) :"), m_server);
    auto *userLabel = buddyLabel(QStringLiteral("Nom d'utilisateur :"), m_user);
    auto *passwordLabel = buddyLabel(QStringLiteral("Mot de passe :"), m_password);
    auto *diskLabel = buddyLabel(QStringLiteral("Nom du disque à mapper :"), m_disk);
    auto *directoryLabel =
        buddyLabel(QStringLiteral("Dossier de backup (par exemple : \"/Data/Backup\") :"), m_directory);
    // Kept so updateStates can grey these labels together with the fields of the dynamic
    // connection.
    m_dynamicLabels = {serverLabel, userLabel, passwordLabel, diskLabel};

    auto *connectionBox = new QGroupBox;
    auto *grid = new QGridLayout(connectionBox);
    grid->addWidget(m_dynamic, 0, 0, 1, 2);
    grid->addWidget(serverLabel, 1, 0, 1, 2);
    grid->addWidget(m_server, 2, 0, 1, 2);
    grid->addWidget(userLabel, 3, 0);
    grid->addWidget(passwordLabel, 3, 1);
    grid->addWidget(m_user, 4, 0);
    grid->addWidget(m_password, 4, 1);
    auto *diskRow = new QHBoxLayout;
    diskRow->addWidget(diskLabel);
    diskRow->addWidget(m_disk);
    diskRow->addStretch();
    grid->addLayout(diskRow, 5, 0, 1, 2);
    grid->addWidget(m_existing, 6, 0, 1, 2);
    grid->addWidget(m_connections, 7, 0, 1, 2);

    auto *methodRow = new QHBoxLayout;
    methodRow->addWidget(methodLabel);
    methodRow->addWidget(m_method, 1);

    auto *loadProfile = button(shared::Txt::FtpProfileLoad, "loadProfile");
    auto *saveProfile = button(shared::Txt::FtpProfileSave, "saveProfile");
    auto *ok = button(QStringLiteral("&OK"), "ok");
    ok->setDefault(true);
    auto *cancel = button(QStringLiteral("&Annuler"), "cancel");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(loadProfile);
    buttons->addWidget(saveProfile);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(11, 11, 11, 11);
    body->addLayout(methodRow);
    body->addWidget(connectionBox);
    body->addWidget(directoryLabel);
    body->addWidget(m_directory);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(line);
    auto *bodyFrame = new QWidget;
    bodyFrame->setLayout(body);
    layout->addWidget(bodyFrame);

    setTabOrder(m_method, m_dynamic);
    setTabOrder(m_dynamic, m_server);
    setTabOrder(m_server, m_user);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_disk);
    setTabOrder(m_disk, m_existing);
    setTabOrder(m_existing, m_connections);
    setTabOrder(m_connections, m_directory);
    setTabOrder(m_directory, loadProfile);
    setTabOrder(loadProfile, saveProfile);
    setTabOrder(saveProfile, ok);
    setTabOrder(ok, cancel);

    connect(m_dynamic, &QRadioButton::toggled, this, &TFtpForm::updateStates);
    // Choosing an existing connection fills the drive from WebDrive. This is skipped while
    // setFields loads a job, so the job's stored disk is not overwritten during loading.
    connect(m_existing, &QRadioButton::toggled, this, [this](bool on) {
        updateStates();
        if (on && !m_settingFields)
            refreshDriveLetter();
    });
    // listWebDriveConnections blocks this signal while it refills the list, and setFields raises
    // m_settingFields, so only a choice made by the user refreshes the drive.
    connect(m_connections, &QComboBox::currentIndexChanged, this, [this] {
        if (m_existing->isChecked() && !m_settingFields)
            refreshDriveLetter();
    });
    connect(loadProfile, &QPushButton::clicked, this, [this] {
        const QString path = chooseProfile(false);
        if (!path.isEmpty())
            this->loadProfile(path);
    });
    connect(saveProfile, &QPushButton::clicked, this, [this] {
        const QString path = chooseProfile(true);
        if (!path.isEmpty())
            this->saveProfile(path);
    });
    connect(ok, &QPushButton::clicked, this, &TFtpForm::accept);
    connect(cancel, &QPushButton::clicked, this, &TFtpForm::reject);

    // The constructor loads the editor's default options; edit and check then overwrite them with
    // the job's options through a second loadFrom.
    listWebDriveConnections();
    loadFrom(shared::JobFile(shared::Defaults::Editor).ftpOptions);
}

TFtpForm::~TFtpForm() = default;

bool TFtpForm::edit(QWidget *parent, shared::JobFile &job, QString *target)
{
    TFtpForm form(parent);
    form.loadFrom(job.ftpOptions);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.storeInto(job.ftpOptions);
    // The caller's target is left untouched when the disk field was blank, because targetPath then
    // returns an empty string.
    if (target && !form.acceptedTarget().isEmpty())
        *target = form.acceptedTarget();
    return true;
}

bool TFtpForm::check(QWidget *parent, shared::JobFile &job)
{
    TFtpForm form(parent);
    form.loadFrom(job.ftpOptions);
    const bool passed = form.checkFtpSettings();
    // Set only when checkFtpSettings had to show the dialog and the user accepted it. A check that
    // passes without showing the dialog leaves the job as it was, and one accepted there still
    // returns false.
    if (form.m_acceptedFromCheck)
        form.storeInto(job.ftpOptions);
    return passed;
}

void TFtpForm::listWebDriveConnections()
{
    // The current name survives the refill. The blocker keeps clear() and addItems from emitting
    // currentIndexChanged partway through the rebuild.
    const QString current = m_connections->currentText();
    const QSignalBlocker blocker(m_connections);
    m_connections->clear();
    m_connections->addItems(shared::WebDriveSites());
    selectConnection(current);
}

void TFtpForm::selectConnection(const QString &name)
{
    // With no name, the first listed connection is chosen, or none when WebDrive lists nothing.
    if (name.isEmpty()) {
        m_connections->setCurrentIndex(m_connections->count() > 0 ? 0 : -1);
        return;
    }
    // MatchFixedString ignores case, so "backup" finds "Backup".
    int index = m_connections->findText(name, Qt::MatchFixedString);
    if (index < 0) {
        // A connection the job names but WebDrive no longer lists stays the job's choice: taking
        // another one in its place would send the backup to another server unseen.
        m_connections->addItem(name);
        index = m_connections->count() - 1;
    }
    m_connections->setCurrentIndex(index);
}

void TFtpForm::loadFrom(const shared::FTPOptions &ftp)
{
    Fields f;
    // A Mode outside the combo's range becomes -1 (no selection). With the single item added above
    // only 0 is valid, so Mode 3 gives -1.
    f.method = ftp.Mode >= 0 && ftp.Mode < m_method->count() ? ftp.Mode : -1;
    f.useCreated = ftp.UseCreated;
    f.connection = ftp.WebDriveCopyName;
    f.server = ftp.Server;
    f.directory = ftp.Directory;
    f.user = ftp.User;
    f.password = ftp.Password;
    // A job without a drive letter shows the dialog's own default.
    f.disk = ftp.Disk.trimmed().isEmpty() ? QString(kDefaultDrive) : ftp.Disk;
    setFields(f);
}

void TFtpForm::storeInto(shared::FTPOptions &ftp) const
{
    const Fields f = fields();
    // No selection is stored as method 0.
    ftp.Mode = f.method < 0 ? 0 : f.method;
    ftp.UseCreated = f.useCreated;
    ftp.WebDriveCopyName = f.connection;
    ftp.Server = f.server;
    ftp.Directory = f.directory;
    ftp.User = f.user;
    ftp.Password = f.password;
    ftp.Disk = f.disk.trimmed();
}

TFtpForm::Fields TFtpForm::fields() const
{
    Fields f;
    f.method = m_method->currentIndex();
    f.useCreated = m_existing->isChecked();
    f.connection = m_connections->currentText();
    f.server = m_server->text();
    f.directory = m_directory->text();
    f.user = m_user->text();
    f.password = m_password->text();
    f.disk = m_disk->text();
    return f;
}

void TFtpForm::setFields(const Fields &f)
{
    // While the flag is set, the toggled and index lambdas skip refreshDriveLetter, so the disk
    // text set below stays as given.
    m_settingFields = true;
    m_method->setCurrentIndex(f.method);
    (f.useCreated ? m_existing : m_dynamic)->setChecked(true);
    selectConnection(f.connection);
    m_server->setText(f.server);
    m_directory->setText(f.directory);
    m_user->setText(f.user);
    m_password->setText(f.password);
    m_disk->setText(f.disk);
    m_settingFields = false;
    updateStates();
}

void TFtpForm::updateStates()
{
    // Server, user, password and disk apply only to a connection created on the fly; the
    // connection list applies only to a pre-existing one.
    const bool dynamic = !m_existing->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_server, m_user, m_password, m_disk})
        w->setEnabled(dynamic);
    for (QLabel *label : std::as_const(m_dynamicLabels))
        label->setEnabled(dynamic);
    m_connections->setEnabled(!dynamic);
}

void TFtpForm::refreshDriveLetter()
{
    const QString name = m_connections->currentText();
    // A null letter from WebDrive keeps whatever the user typed; only a blank field falls back to
    // the default drive.
    const QChar letter = name.isEmpty() ? QChar() : shared::GetWebDriveLetter(name, QChar());
    if (!letter.isNull())
        m_disk->setText(QString(letter));
    else if (m_disk->text().trimmed().isEmpty())
        m_disk->setText(QString(kDefaultDrive));
}

QString TFtpForm::noServerText()
{
    return QStringLiteral("Vous devez entrer un nom de serveur FTP pour continuer.");
}

QString TFtpForm::badDriveText()
{
    return QStringLiteral("Vous devez entrer une lettre entre A à Z représentant le lecteur \r\n"
                          "virtuel correspondant au compte FTP à mapper.");
}

QString TFtpForm::webDriveNotConfiguredText()
{
    return QStringLiteral("Vous n'avez pas encore configuré Sarvio pour qu'il \r\n"
                          "puisse travailler avec WebDrive.\r\n"
                          "Souhaitez vous le faire maintenant ?");
}

void TFtpForm::setConsoleStarter(ConsoleStarter starter)
{
    consoleStarter() = std::move(starter);
}

bool TFtpForm::checkFtpSettings()
{
    if (m_dynamic->isChecked()) {
        // A server made only of spaces counts as missing.
        if (m_server->text().trimmed().isEmpty()) {
            MessageBox::critical(this, noServerText());
            // From the wizard the dialog is not on screen: show it so the server can be typed.
            if (!isVisible() && exec() == QDialog::Accepted)
                m_acceptedFromCheck = true;
            return false;
        }
        // The drive is checked only for a dynamic connection; an existing one takes its letter
        // from WebDrive.
        if (!isDriveLetter(m_disk->text())) {
            MessageBox::warning(this, badDriveText());
            return false;
        }
    }
    // The question comes back on every check until the WebDriveConfigured setting is set. Whatever
    // the answer, validation passes.
    if (!shared::readSetting(shared::Setting::WebDriveConfigured) &&
        MessageBox::question(this, webDriveNotConfiguredText()) == QMessageBox::Yes) {
        const QString arg = QStringLiteral("/ConfigWd");
        if (consoleStarter())
            consoleStarter()(arg);
        else
            shared::StartConsoleElevated(arg);
    }
    return true;
}

QString TFtpForm::targetPath() const
{
    // A blank disk gives an empty target. Otherwise only the first character counts, upper-cased:
    // "x" and "/Data/Backup" give MakeDrivePath('X', "/Data/Backup").
    const QString disk = m_disk->text().trimmed();
    if (disk.isEmpty())
        return {};
    return shared::MakeDrivePath(disk.at(0).toUpper(), m_directory->text().trimmed());
}

void TFtpForm::showEvent(QShowEvent *event)
{
    // A job whose Mode was out of range opens on the first method.
    if (m_method->currentIndex() < 0)
        m_method->setCurrentIndex(0);
    // The stored disk may not match the letter WebDrive now gives this connection.
    if (m_existing->isChecked())
        refreshDriveLetter();
    // The snapshot is taken after the adjustments above, so cancelling returns to what the user
    // saw, not to the raw job.
    m_shown = fields();
    QDialog::showEvent(event);
}

void TFtpForm::accept()
{
    // A failed check keeps the dialog open with the user's entries.
    if (!checkFtpSettings())
        return;
    // The target changes only with a validated dialog: a cancelled one leaves the wizard as it was.
    m_target = targetPath();
    QDialog::accept();
}

void TFtpForm::reject()
{
    // After a cancel, anything that reads the form sees the values shown when it opened, not the
    // discarded edits.
    setFields(m_shown);
    QDialog::reject();
}

// --- profiles ----------------------------------------------------------------------------------

void TFtpForm::setProfilePathHook(ProfilePathHook hook)
{
    profilePathHook() = std::move(hook);
}

QString TFtpForm::chooseProfile(bool save)
{
    QString path;
    // A path from the hook gets the profile extension when saving without a suffix, whereas the
    // file dialog's path is returned unchanged.
    if (profilePathHook())
        path = profilePathHook()(save);
    else
        return shared::AskProfileFile(this, save,
                                      save ? QStringLiteral("Sauvegarder la configuration")
                                           : QStringLiteral("Charger une configuration"));
    // For example, "ftp" becomes "ftp." plus the profile extension, while "ftp.cfg" stays as it
    // is.
    if (save && !path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + shared::Txt::ProfileExtension;
    return path;
}

bool TFtpForm::saveProfile(const QString &path)
{
    // The profile carries neither the connection mode nor the WebDrive connection name.
    const Fields f = fields();
    shared::FtpProfile p;
    p.server = f.server;
    p.method = f.method < 0 ? 0 : f.method;
    p.backupDir = f.directory;
    p.diskName = f.disk;
    p.user = f.user;
    p.password = f.password;
    QString error;
    if (!shared::writeFtpProfile(path, p, &error)) {
        MessageBox::critical(this, error);
        return false;
    }
    return true;
}

bool TFtpForm::loadProfile(const QString &path)
{
    shared::FtpProfile p;
    const shared::ProfileLoadInfo info = shared::readFtpProfile(path, &p);
    // A missing file fails silently; only a file of another configuration type is reported.
    if (info.result == shared::ProfileLoad::Missing)
        return false;
    if (info.result == shared::ProfileLoad::WrongType) {
        MessageBox::critical(this, shared::Txt::ConfigTypeMismatch);
        return false;
    }
    // Starting from the current fields keeps the method, the connection mode and the chosen
    // connection, because the profile's method is not read back.
    Fields f = fields();
    f.server = p.server;
    f.directory = p.backupDir;
    f.user = p.user;
    f.password = p.password; // emptied by the reader when its digest does not match
    f.disk = p.diskName;
    setFields(f);
    return true;
}

} // namespace sv::editor::forms
