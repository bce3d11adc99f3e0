/*
 * Gives the shared procedures their windowed side and wraps Qt dialogs and combo boxes with French
 * texts. installWidgetHooks plugs the Shift probe and the desktop opener into code that has no
 * widgets. BrowseForFolder consults a process-wide hook first, and the refusal and hint boxes go
 * through MessageBox, so tests can answer both without a window.
 */
#include "SharedWidgets.h"

#include "MessageBox.h"
#include "platform/Process.h"
#include "shared/ProfileFile.h"
#include "shared/SharedProcs.h"
#include "shared/TranslatableStrings.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QUrl>

namespace sv::shared {

namespace {
// Empty until setBrowseForFolderHook is called; an empty std::function tests false, which sends
// BrowseForFolder to the real dialog.
BrowseForFolderHook &browseHook()
{
    static BrowseForFolderHook hook;
    return hook;
}

// What "Aide" says when no program takes the manual, with the manual's path for %1.
QString helpWithoutViewerText()
{
    return QStringLiteral(
        "Aucune application ne peut ouvrir le manuel de Sarvio (fichier PDF) sur ce poste.\r\n"
        "Vous pouvez l'ouvrir avec le lecteur PDF de votre choix ; il se trouve ici :\r\n%1");
}

} // namespace

bool guiShiftKeyDown()
{
    // queryKeyboardModifiers asks the system for the state now, not the state stored with the last
    // input event, so it answers correctly even outside an event handler.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void installWidgetHooks()
{
    setShiftKeyProbe(&guiShiftKeyDown);
    platform::setOpenWithDesktopHook([](const QString &pathOrUrl) {
        // Absolute paths become file URLs and texts with a scheme stay URLs, so the one hook
        // serves both a file and a link.
        const QUrl url = QUrl::fromUserInput(pathOrUrl, QString(), QUrl::AssumeLocalFile);
        return QDesktopServices::openUrl(url);
    });
}

bool AskYesNo(const QString &text, QWidget *parent)
{
    return MessageBox::warning(parent, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString AskProfileFile(QWidget *parent, bool save, const QString &title)
{
    QFileDialog dialog(parent, title, GetConfigDir(), QStringLiteral("Configuration Sarvio (*.svc)"));
    dialog.setObjectName(QStringLiteral("profileFileDialog"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(Txt::ProfileExtension);
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("Enregistrer") : QStringLiteral("Ouvrir"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Dossier :"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier :"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Type :"));
    // Cancel, or an accept with nothing selected, gives an empty path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString path = dialog.selectedFiles().constFirst();
    // A name typed without an extension gets one even where the dialog did not apply the default
    // suffix: "backup" becomes "backup." followed by Txt::ProfileExtension, while "backup.old" is
    // kept as typed.
    if (save && !path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + Txt::ProfileExtension;
    return path;
}

QString BrowseForFolder(const QString &title, const QString &start, QWidget *parent)
{
    if (browseHook())
        return browseHook()(title, start);
    return QFileDialog::getExistingDirectory(parent ? parent : QApplication::activeWindow(), title, start);
}

void setBrowseForFolderHook(BrowseForFolderHook hook)
{
    browseHook() = std::move(hook);
}

void FillDriveCombo(QComboBox *combo)
{
    combo->clear();
    for (char c = 'A'; c <= 'Z'; ++c)
        combo->addItem(QString(QLatin1Char(c)) + QStringLiteral(":\\"));
    combo->setCurrentIndex(0);
}

bool SelectDriveByKey(QComboBox *combo, int key)
{
    int index = -1;
    // Qt::Key_A to Qt::Key_Z have the codes of 'A' to 'Z', and raw lower-case codes count too:
    // Qt::Key_D or 'd' gives index 3, then "D", which selects "D:\".
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        index = key - Qt::Key_A;
    else if (key >= 'a' && key <= 'z')
        index = key - 'a';
    if (index < 0)
        return false;
    const QString wanted = QString(QLatin1Char(static_cast<char>('A' + index)));
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            break;
        }
    }
    // True for every letter, even when no entry starts with it and the selection stays as it was.
    return true;
}

void SelectComboText(QComboBox *combo, const QString &text)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
}

bool CheckConfigTypeBox(const QString &found, const QString &expected, QWidget *parent)
{
    if (CheckConfigType(found, expected))
        return true;
    MessageBox::critical(parent, Txt::ConfigTypeMismatch);
    return false;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    // Each size is its own picture, so QIcon picks the closest drawn size for each use rather than
    // scaling one image.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/sarvio/icons/%1x%1/sarvio.png").arg(size), QSize(size, size));
    return icon;
}

void ShowHelp(QWidget *parent)
{
    const QString help = GetHelpDir() + Txt::HelpFileName;
    // isFile refuses a folder of the same name as well as a missing file.
    if (!QFileInfo(help).isFile()) {
        MessageBox::critical(parent, Txt::HelpNotFound);
        return;
    }
    // Without a PDF viewer the desktop has nothing to open it with: the user can still reach the
    // manual from a file manager or another machine once they know where it is.
    if (!platform::openWithDesktop(help))
        MessageBox::information(parent, helpWithoutViewerText().arg(help));
}

} // namespace sv::shared
