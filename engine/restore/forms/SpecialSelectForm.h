#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace sv::engine::forms {

// The special selection window "Sélection spéciale": ticks or unticks the lines
// of the file selection whose name matches a mask.
class TSpecialSelectForm final : public QDialog
{
    Q_OBJECT
public:
    enum Before
    {
        UntickAll,
        KeepTicks,
        TickAll
    };
    explicit TSpecialSelectForm(QWidget *parent = nullptr);
    Before before() const;
    bool tick() const;
    QString mask() const;
    bool fullPaths() const;

private:
    QRadioButton *m_before[3];
    QRadioButton *m_tick;
    QRadioButton *m_untick;
    QLineEdit *m_mask;
    QCheckBox *m_fullPaths;
};

} // namespace sv::engine::forms
