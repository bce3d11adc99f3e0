#pragma once

#include "engine/restore/RestoreEngine.h"

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;

namespace sv::engine::forms {

// The report window "Bilan de la restauration".
class TRestoreReportForm final : public QDialog
{
    Q_OBJECT
public:
    TRestoreReportForm(const TRestoreResult &result, QWidget *parent = nullptr);
    QCheckBox *closeWizard() const { return m_close; }
    QString memoText() const;

private:
    QPlainTextEdit *m_memo;
    QCheckBox *m_close;
};

} // namespace sv::engine::forms
