#pragma once

#include <QDialog>

namespace sv::engine::forms {

// The no-version window ("Impossible de lancer la restauration.").
class TCantRestoreForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TCantRestoreForm(QWidget *parent = nullptr);
};

} // namespace sv::engine::forms
