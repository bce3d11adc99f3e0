#pragma once

#include "shared/JobFile.h"

#include <QWidget>

class QCheckBox;

namespace sv::editor::forms {

// Wizard page "Planifications statiques": run the job when the session opens or closes.
class StaticSchedulePage : public QWidget
{
    Q_OBJECT

public:
    explicit StaticSchedulePage(QWidget *parent = nullptr);

    // `StaticSchdl`/`OnLaunch` and `OnClose`.
    void loadFrom(const shared::JobFile &job);
    void storeInto(shared::JobFile &job) const;

private:
    QCheckBox *m_onLaunch = nullptr;
    QCheckBox *m_onClose = nullptr;
};

} // namespace sv::editor::forms
