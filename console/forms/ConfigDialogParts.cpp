#include "console/forms/ConfigDialogParts.h"

#include "shared/widgets/SharedWidgets.h"
#include "shared/widgets/StxWizard.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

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
    if (hook()) {
        chosen = hook()(mode, title, dir, filter);
    } else {
        QFileDialog dialog(parent, title, dir, filter);
        dialog.setAcceptMode(mode == FileDialogMode::Save ? QFileDialog::AcceptSave
                                                          : QFileDialog::AcceptOpen);
        dialog.setFileMode(mode == FileDialogMode::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!defaultSuffix.isEmpty())
            dialog.setDefaultSuffix(defaultSuffix);
        dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Regarder dans :"));
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier :"));
        dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Type :"));
        dialog.setLabelText(QFileDialog::Accept, mode == FileDialogMode::Save ? QStringLiteral("&Enregistrer")
                                                                              : QStringLiteral("&Ouvrir"));
        dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        chosen = dialog.selectedFiles().constFirst();
    }
    if (!chosen.isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + defaultSuffix;
    return chosen;
}

shared::TStxWizard *makeDialogHeader(QWidget *parent, const QString &title, const QString &subtitle)
{
    auto *band = new shared::TStxWizard(parent);
    band->setObjectName(QStringLiteral("stxHeader"));
    band->setGradient(true);

    auto *picture = new QLabel(band);
    picture->setObjectName(QStringLiteral("imgHeader"));
    picture->setPixmap(shared::ApplicationIcon().pixmap(40, 40));
    auto *titleLabel = new QLabel(title, band);
    titleLabel->setObjectName(QStringLiteral("lblHeaderTitle"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    auto *subtitleLabel = new QLabel(subtitle, band);
    subtitleLabel->setObjectName(QStringLiteral("lblHeaderText"));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    texts->addStretch();
    auto *row = new QHBoxLayout(band);
    // Clear of the etched edge at the top and of the strip at the bottom.
    row->setContentsMargins(10, 2, 10, band->graduientHeight() + 2);
    row->setSpacing(10);
    row->addWidget(picture);
    row->addLayout(texts, 1);
    return band;
}

} // namespace sv::console::forms
