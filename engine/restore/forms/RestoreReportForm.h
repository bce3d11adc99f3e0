#pragma once

#include "engine/restore/RestoreEngine.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace sv::engine::forms {

// The report window "Bilan de la restauration".
class TRestoreReportForm final : public QDialog
{
    Q_OBJECT
public:
    TRestoreReportForm(const TRestoreResult &result, QWidget *parent = nullptr);
    QCheckBox *closeWizard() const { return m_close; }
    QString memoText() const;
    QPushButton *saveButton() const { return m_save; }
    // Writes the report as UTF-8 text through a temporary name renamed over `path`. False with a
    // French text in `error` when it could not be written; an existing file then stays as it was.
    [[nodiscard]] bool saveTo(const QString &path, QString *error = nullptr) const;

    // Asks where to save; the default is the save dialog. Tests answer it themselves.
    std::function<QString(QWidget *parent)> askSavePath;

private:
    void onSave();

    QPushButton *m_save;
    QPlainTextEdit *m_memo;
    QCheckBox *m_close;
};

} // namespace sv::engine::forms
