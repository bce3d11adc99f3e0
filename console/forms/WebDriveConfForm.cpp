/*
 * A modal dialog edits two program paths kept in the shared settings. Each time it is shown, its
 * fields are filled again from the settings, so text left behind by a cancelled edit is gone on
 * the next showing. Each browse button opens a file chooser at a folder picked by
 * browseStartFolder from its field's text, and the chosen file goes into that same field. OK trims
 * both fields, writes them along with the configured flag and then accepts the dialog; Cancel only
 * rejects it.
 */
#include "console/forms/WebDriveConfForm.h"

#include "console/forms/ConfigDialogParts.h"
#include "platform/KnownFolders.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/StxWizard.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::console::forms {

using shared::readSetting;
using shared::writeSetting;
namespace Setting = shared::Setting;

TWebDriveConfForm::TWebDriveConfForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TWebDriveConfForm"));
    setWindowTitle(QStringLiteral("Configuration WebDrive"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(shared::makeDialogHeader(this, QStringLiteral("Paramètres WebDrive"),
                                               QStringLiteral("Paramètres d'échange Sarvio/WebDrive")));

    auto *grid = new QGridLayout;
    grid->setContentsMargins(12, 8, 12, 0);
    m_appPath = new QLineEdit(this);
    m_appPath->setObjectName(QStringLiteral("edtWebDrivePath"));
    m_cmdPath = new QLineEdit(this);
    m_cmdPath->setObjectName(QStringLiteral("edtWdCmdPath"));
    auto *appLabel = new QLabel(QStringLiteral("Chemin du programme WebDrive :"), this);
    appLabel->setBuddy(m_appPath);
    auto *cmdLabel = new QLabel(QStringLiteral("Chemin du programme wdcmd (facultatif) :"), this);
    cmdLabel->setBuddy(m_cmdPath);
    auto *browseApp = new QPushButton(QStringLiteral("&Parcourir"), this);
    browseApp->setObjectName(QStringLiteral("btnBrowseWebDrive"));
    // A mnemonic letter different from the first button's, so Alt+P and Alt+A each reach their own
    // button.
    auto *browseCmd = new QPushButton(QStringLiteral("P&arcourir"), this);
    browseCmd->setObjectName(QStringLiteral("btnBrowseWdCmd"));
    grid->addWidget(appLabel, 0, 0, 1, 2);
    grid->addWidget(m_appPath, 1, 0);
    grid->addWidget(browseApp, 1, 1);
    grid->addWidget(cmdLabel, 2, 0, 1, 2);
    grid->addWidget(m_cmdPath, 3, 0);
    grid->addWidget(browseCmd, 3, 1);
    // Only the field column stretches: the fields take the spare width and the buttons keep their
    // size.
    grid->setColumnStretch(0, 1);
    layout->addLayout(grid);
    layout->addStretch();

    auto *buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(12, 0, 12, 0);
    auto *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto *cancel = buttons->addButton(QStringLiteral("&Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);

    connect(browseApp, &QPushButton::clicked, this, [this] { browse(m_appPath); });
    connect(browseCmd, &QPushButton::clicked, this, [this] { browse(m_cmdPath); });
    // Saving hangs on the button's own click, since the box's accepted signal is not connected;
    // save() closes the dialog itself through accept().
    connect(ok, &QPushButton::clicked, this, &TWebDriveConfForm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(m_appPath, browseApp);
    setTabOrder(browseApp, m_cmdPath);
    setTabOrder(m_cmdPath, browseCmd);
    setTabOrder(browseCmd, ok);
    setTabOrder(ok, cancel);
    resize(480, 260);
}

TWebDriveConfForm::~TWebDriveConfForm() = default;

void TWebDriveConfForm::showEvent(QShowEvent *event)
{
    // Reading on every show, not once in the constructor, keeps the fields in step with the
    // settings each time the dialog is reopened.
    m_appPath->setText(readSetting(Setting::WebDriveAppPath));
    m_cmdPath->setText(readSetting(Setting::WebDriveCmdAppPath));
    QDialog::showEvent(event);
}

QString TWebDriveConfForm::browseStartFolder(const QString &current)
{
    const QFileInfo info(current.trimmed());
    // The emptiness test is needed because a QFileInfo of "" still has an existing absoluteDir,
    // the current folder. For "/opt/WebDrive/wd", the answer is "/opt/WebDrive" whenever that
    // folder exists, even if the file does not.
    if (!current.trimmed().isEmpty() && info.absoluteDir().exists())
        return info.absolutePath();
    const QString programFiles = shared::GetSpecialFolder(platform::csidl::ProgramFiles);
    const QString webDrive = programFiles + QStringLiteral("/WebDrive");
    // Without the emptiness test, an unknown program folder would turn into a check of "/WebDrive"
    // at the root.
    if (!programFiles.isEmpty() && QFileInfo(webDrive).isDir())
        return webDrive;
    return shared::GetBinDir();
}

void TWebDriveConfForm::browse(QLineEdit *edit)
{
    // Programs here carry no extension: the filter takes every file.
    const QString file =
        chooseConfigFile(this, FileDialogMode::Open, QStringLiteral("Sarvio"),
                         browseStartFolder(edit->text()), QStringLiteral("Applications (*)"));
    // An empty answer means the chooser was cancelled, and the field keeps its text.
    if (!file.isEmpty())
        edit->setText(file);
}

void TWebDriveConfForm::save()
{
    writeSetting(Setting::WebDriveAppPath, m_appPath->text().trimmed());
    writeSetting(Setting::WebDriveCmdAppPath, m_cmdPath->text().trimmed());
    // The flag is set even when both paths are empty, so an empty answer still counts as
    // configured.
    writeSetting(Setting::WebDriveConfigured, true);
    accept();
}

} // namespace sv::console::forms
