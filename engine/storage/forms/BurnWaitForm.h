#pragma once

#include "engine/storage/burner/BurnWaitWindow.h"

#include <QDialog>

namespace sv::burner {

// "Attente du graveur...." with Annuler: shown, non-modal, while a run waits for the writer.
class TBurnWaitForm final : public QDialog, public BurnWaitWindow
{
    Q_OBJECT
public:
    explicit TBurnWaitForm(QWidget *parent = nullptr);

    void open() override;
    bool cancelled() const override { return m_cancelled; }

private:
    bool m_cancelled = false;
};

} // namespace sv::burner
