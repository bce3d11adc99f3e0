#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace sv::engine::forms {

// Offered when the engine starts without arguments beside restore settings files: which of them
// to restore.
class TRestoreOnStartForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TRestoreOnStartForm(const QStringList &names, QWidget *parent = nullptr);

    // The selected name after "&OK"; empty otherwise.
    QString chosen() const;

private:
    QListWidget *m_list = nullptr;
};

} // namespace sv::engine::forms
