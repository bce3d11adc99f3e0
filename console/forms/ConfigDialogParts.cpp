/*
 * Shows the configuration file dialogs with French labels or, when a hook is installed, asks the
 * hook instead. In both cases a default suffix is appended to a chosen name that lacks one. The
 * hook lives in a function-local static, created on first use and used by every later call until
 * it is replaced.
 */
#include "console/forms/ConfigDialogParts.h"

#include "shared/widgets/SharedWidgets.h"

#include <QFileDialog>
#include <QFileInfo>

namespace sv::console::forms {

namespace {
ConfigFileDialogHook &hook()
{
    static ConfigFileDialogHook h;
    return h;
}
} // namespace

void setConfigFileDialogHook(ConfigFileDialogHook h)
{
    hook() = std::move(h);
}

QString chooseConfigFile(QWidget *parent, FileDialogMode mode, const QString &title, const QString &dir,
                         const QString &filter, const QString &defaultSuffix)
{
    QString chosen;
    // The hook's answer goes through the same suffix step below, so tests get the names a user's
    // choice would produce.
    if (hook()) {
        chosen = hook()(mode, title, dir, filter);
    } else {
        QFileDialog dialog(parent, title, dir, filter);
        dialog.setAcceptMode(mode == FileDialogMode::Save ? QFileDialog::AcceptSave
                                                          : QFileDialog::AcceptOpen);
        // Save accepts any name, including one that does not exist yet; Open accepts only an
        // existing file.
        dialog.setFileMode(mode == FileDialogMode::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!defaultSuffix.isEmpty())
            dialog.setDefaultSuffix(defaultSuffix);
        dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Regarder dans :"));
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier :"));
        dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Type :"));
        dialog.setLabelText(QFileDialog::Accept, mode == FileDialogMode::Save ? QStringLiteral("&Enregistrer")
                                                                              : QStringLiteral("&Ouvrir"));
        dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
        // Cancel, or an accept with no selection, returns an empty string and skips the suffix
        // step.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        chosen = dialog.selectedFiles().constFirst();
    }
    // Example: with defaultSuffix "reg", a chosen "prefs" becomes "prefs.reg", while "prefs.txt"
    // keeps its own suffix; an empty answer from the hook stays empty.
    if (!chosen.isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + defaultSuffix;
    return chosen;
}

} // namespace sv::console::forms
