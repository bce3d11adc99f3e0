#pragma once

#include <QDialog>

class QListWidget;

namespace sv::console::forms {

// "Paramètres avancés": removes or writes again the registration of the engine's and the tray's
// automation objects (their D-Bus activation files) by starting the program with the switch.
class TAdvConfigForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAdvConfigForm(QWidget *parent = nullptr);
    ~TAdvConfigForm() override;

    // Starts the program of the selected action, hidden, with its switch; nothing without a
    // selection.
    void execute();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QListWidget *m_actions = nullptr;
};

} // namespace sv::console::forms
