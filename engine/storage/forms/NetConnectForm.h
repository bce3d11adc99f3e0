#pragma once

#include "engine/storage/NetDrives.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace sv::engine::forms {

// "Connecter disque réseau": the user types the mapping of a network drive that could not be
// mounted (a drive among A:\ to Z:\, the share, its password).
class TNetConnectForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TNetConnectForm(const NetManualMapping &current, QWidget *parent = nullptr);

    // The typed values; `cancelled` unless the window was closed with OK.
    NetManualMapping mapping() const;

private:
    QComboBox *m_drive = nullptr;
    QLineEdit *m_share = nullptr;
    QLineEdit *m_password = nullptr;
};

// The manual connection window as the network module asks for it.
class FormNetManualConnection final : public NetManualConnection
{
public:
    NetManualMapping ask(const NetManualMapping &current) override;
};

} // namespace sv::engine::forms
