#include "RestoreReportForm.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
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
    auto *save = new QPushButton(QStringLiteral("&Enregistrer"), this);
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(save, &QPushButton::clicked, this, [this] {
        QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Enregistrer sous..."), QString(),
                                                    QStringLiteral("Fichiers texte (*.txt);;Tous (*)"));
        if (file.isEmpty())
            return;
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".txt");
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(m_memo->toPlainText().toUtf8());
    });
    resize(520, 400);
}

QString TRestoreReportForm::memoText() const
{
    return m_memo->toPlainText();
}

} // namespace sv::engine::forms
