#include "console/forms/InitForm.h"

#include "platform/FileNames.h"
#include "shared/AutomationClient.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::console::forms {

namespace {

// Paths come from the copies folder and may hold bytes that are not UTF-8: POSIX calls only. A
// job file that is a link to a job counts as a job file; deleting it removes the link alone.
bool isFile(const QString &path)
{
    struct stat st = {};
    return ::stat(platform::encodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString removeFile(const QString &path)
{
    if (::unlink(platform::encodeFileName(path).constData()) == 0 || errno == ENOENT)
        return QString();
    const int code = errno;
    return QStringLiteral("Le fichier \"%1\" n'a pu être supprimé : %2")
        .arg(platform::displayFileName(path), QString::fromLocal8Bit(std::strerror(code)));
}

} // namespace

QString TInitForm::doneText()
{
    return QStringLiteral("Terminé.");
}

bool TInitForm::run(QWidget *parent, const QString &file, bool deleteMode)
{
    if (deleteMode && !isFile(shared::ResolveCopyPath(file)))
        return false;
    TInitForm form(file, deleteMode, parent);
    form.exec();
    return !form.cancelled();
}

TInitForm::TInitForm(const QString &file, bool deleteMode, QWidget *parent) : QDialog(parent), m_file(file)
{
    setObjectName(QStringLiteral("TInitForm"));
    setWindowTitle(QStringLiteral("Sarvio"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto box = [&](const char *name, const QString &text, bool checked) {
        auto *check = new QCheckBox(text);
        check->setObjectName(QLatin1String(name));
        check->setChecked(checked);
        layout->addWidget(check);
        return check;
    };
    m_deleteDest =
        box("cbDeleteDest", QStringLiteral("Supprimer sauvegardes et données de restauration"), true);
    m_deleteReports = box("cbDeleteReports", QStringLiteral("Supprimer rapports associés"), true);
    m_deleteShortcuts = box("cbDeleteShortcuts", QStringLiteral("Supprimer raccourcis associés"), true);
    m_deleteJob = box("cbDeleteCopy", QStringLiteral("Supprimer copie"), deleteMode);
    layout->addSpacing(8);

    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("&Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &TInitForm::apply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Escape and the window's close button cancel as "&Annuler" does.
    connect(this, &QDialog::rejected, this, [this] { m_cancelled = true; });
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TInitForm::reject()
{
    if (m_busy)
        return;
    QDialog::reject();
}

void TInitForm::apply()
{
    // The windows keep painting during the call, so the dialog takes no second "&OK" meanwhile.
    if (m_busy)
        return;
    m_busy = true;
    setEnabled(false);
    // The engine reads the job file to know what the job has produced: it is deleted only once
    // the engine has answered, and also when the engine could not be reached, as asked.
    QString callError;
    const bool called = shared::CallEngine(
        QStringLiteral("ReinitCopy"),
        {m_file, m_deleteDest->isChecked(), m_deleteReports->isChecked(), m_deleteShortcuts->isChecked()},
        nullptr, &callError, shared::kEngineNoTimeout, true);
    QString deleteError;
    if (m_deleteJob->isChecked())
        deleteError = removeFile(shared::ResolveCopyPath(m_file));
    m_busy = false;
    setEnabled(true);
    accept();
    shared::MessageBox::information(parentWidget(), doneText());
    if (!called)
        shared::MessageBox::critical(parentWidget(), callError);
    if (!deleteError.isEmpty())
        shared::MessageBox::critical(parentWidget(), deleteError);
}

} // namespace sv::console::forms
