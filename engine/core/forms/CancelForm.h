#pragma once

#include "engine/core/EngineUi.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QTimer;

namespace sv::engine::forms {

// The cancellation window after an interrupted copy: boxes that cancel the post-copy work the
// job still has. It validates itself when its countdown (setting CancelFormTmr) runs out.
class TCancelForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TCancelForm(const TDuvarelRec &record, QWidget *parent = nullptr);

    // The ticked and enabled boxes after "&OK"; nothing after "&Annuler".
    CancelChoices choices() const;
    int count() const { return m_count; }

public slots:
    void onTimer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCheckBox *addBox(const char *name, const QString &caption, bool enabled);

    bool m_started = false;
    int m_count = 0;
    QLabel *m_timerLabel = nullptr;
    QTimer *m_timer = nullptr;
    QCheckBox *m_saveRpt = nullptr;
    QCheckBox *m_burn = nullptr;
    QCheckBox *m_runPg = nullptr;
    QCheckBox *m_netUnmount = nullptr;
    QCheckBox *m_processRpt = nullptr;
    QCheckBox *m_changeState = nullptr;
    QCheckBox *m_zipDelete = nullptr;
    QCheckBox *m_stamp = nullptr;
    QCheckBox *m_saveReg = nullptr;
    QList<QCheckBox *> m_boxes;
};

} // namespace sv::engine::forms
