#pragma once

#include <QDialog>

class QLineEdit;

namespace sv::console::forms {

// "Définir un groupe de sauvegarde critique": the group file that the engine's critical-group
// switch runs. Shown, it reads CriticalGroupPath; "&Valider" writes it.
class TCriticalConfigForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCriticalConfigForm(QWidget *parent = nullptr);
    ~TCriticalConfigForm() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void browse();
    void save();

    QLineEdit *m_path = nullptr;
};

} // namespace sv::console::forms
