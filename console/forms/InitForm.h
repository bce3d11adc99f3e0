#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;

namespace sv::console::forms {

// The reinitialisation dialog of the copies explorer: asks which traces of a job go (its backups
// and restore data, its reports, the links to it, the job file itself) and has the engine remove
// them; only the job file is deleted here.
class TInitForm : public QDialog
{
    Q_OBJECT

public:
    // Shows the dialog for `file`, modally: "Ré&initialiser" (deleteMode false) keeps the job file
    // by default, "Supprimer" checks every box. True when the dialog was not cancelled; the delete
    // command does nothing (and gives false) when the job file no longer exists.
    static bool run(QWidget *parent, const QString &file, bool deleteMode);

    TInitForm(const QString &file, bool deleteMode, QWidget *parent = nullptr);

    bool cancelled() const { return m_cancelled; }

    static QString doneText();

public Q_SLOTS:
    // Refused while the engine works: the dialog answers for what it asked.
    void reject() override;

private:
    void apply();

    QString m_file;
    bool m_cancelled = false;
    bool m_busy = false;
    QCheckBox *m_deleteDest = nullptr;
    QCheckBox *m_deleteReports = nullptr;
    QCheckBox *m_deleteShortcuts = nullptr;
    QCheckBox *m_deleteJob = nullptr;
};

} // namespace sv::console::forms
