/*
 * Shows the text built by RestoreReportText in a read-only editor, with a checkbox for closing the
 * restore manager, an OK button and a Save button. Save asks for a path through askSavePath, which
 * the constructor sets to the save dialog and which can be replaced afterwards, then writes the
 * editor's text through saveTo. The checkbox has no action here; callers read it through
 * closeWizard.
 */
#include "RestoreReportForm.h"

#include "shared/widgets/MessageBox.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace sv::engine::forms {

TRestoreReportForm::TRestoreReportForm(const TRestoreResult &result, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRestoreReportForm"));
    setWindowTitle(QStringLiteral("Bilan de la restauration"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<b>La restauration de vos fichiers est terminée :"), this));
    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setPlainText(RestoreReportText(result));
    layout->addWidget(m_memo, 1);
    m_close = new QCheckBox(QStringLiteral("Fermer le gestionnaire de restauration"), this);
    layout->addWidget(m_close);
    auto *buttons = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("&Enregistrer"), this);
    m_save->setObjectName(QStringLiteral("btnSave"));
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    buttons->addWidget(m_save);
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_save, &QPushButton::clicked, this, &TRestoreReportForm::onSave);
    askSavePath = [](QWidget *owner) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Enregistrer sous..."), QString(),
                                            QStringLiteral("Fichiers texte (*.txt);;Tous (*)"));
    };
    resize(520, 400);
}

QString TRestoreReportForm::memoText() const
{
    return m_memo->toPlainText();
}

bool TRestoreReportForm::saveTo(const QString &path, QString *error) const
{
    // Through a temporary name: a report saved over an earlier file never leaves half of each.
    QSaveFile file(path);
    const QByteArray text = m_memo->toPlainText().toUtf8();
    // The short-circuit order matters: nothing is written if open fails, and commit, which puts
    // the temporary in place of path, runs only after every byte was written; otherwise QSaveFile
    // drops the temporary, and errorString names the failing step.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Impossible d'enregistrer le bilan dans \"%1\".\r\n%2")
                         .arg(path, file.errorString());
        return false;
    }
    return true;
}

void TRestoreReportForm::onSave()
{
    // An unset askSavePath is treated like a cancelled dialog: nothing is saved.
    QString path = askSavePath ? askSavePath(this) : QString();
    if (path.isEmpty())
        return;
    // A name without a suffix gets ".txt": "bilan" becomes "bilan.txt", while "bilan.log" is kept
    // as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    QString error;
    if (!saveTo(path, &error))
        shared::MessageBox::critical(this, error);
}

} // namespace sv::engine::forms
