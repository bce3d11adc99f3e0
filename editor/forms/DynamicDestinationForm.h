#pragma once

#include <QDialog>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace sv::editor::forms {

// "Répertoires dynamiques": the target written with date variables that the engine expands at
// each run, with a preview expanded by the engine's automation object, and the box that leaves
// the target to be asked for when the run starts.
//
// The dialog acts on the wizard's target field and its "Parcourir" button as the box changes
// (attachWizardTarget); "Annuler" puts them back as they were when the dialog opened.
class DynamicDestinationForm : public QDialog
{
    Q_OBJECT

public:
    // Expands a text as the engine would now; false with the reason when it cannot.
    using Expander = std::function<QString(const QString &text, QString *error)>;
    using VersionManagerOpener = std::function<void(QWidget *parent)>;

    static QString placeholderText();

    explicit DynamicDestinationForm(QWidget *parent = nullptr);

    void attachWizardTarget(QLineEdit *target, QAbstractButton *browse);
    // Puts the wizard's current target in "Destination".
    void setDynamicText(const QString &text);
    bool wasCancelled() const { return m_cancelled; }
    QString dynamicResult() const { return m_result; }

    // Seams: the engine's expansion (the automation object by default) and the version dialog.
    void setExpander(Expander expander) { m_expander = std::move(expander); }
    void setVersionManagerOpener(VersionManagerOpener opener) { m_openVersions = std::move(opener); }

    QMenu *variableMenu() const { return m_menu; }
    // Inserts the text and one blank in place of the selection of "Destination".
    void insertVariable(const QString &text);
    void expandNow();

public Q_SLOTS:
    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildMenu();
    void applyDynamicState();
    void onDynamicToggled();
    void onDestinationEdited();
    void openVersionManager();

    QLineEdit *m_destination;
    QPushButton *m_variables;
    QPushButton *m_expand;
    QCheckBox *m_realTime;
    QLineEdit *m_preview;
    QCheckBox *m_dynamic;
    QPushButton *m_versions;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QMenu *m_menu;

    QLineEdit *m_wizardTarget = nullptr;
    QAbstractButton *m_wizardBrowse = nullptr;
    QString m_wizardTargetText;
    bool m_wizardTargetEnabled = true;
    bool m_wizardBrowseEnabled = true;

    Expander m_expander;
    VersionManagerOpener m_openVersions;
    QString m_given;
    QString m_remembered;
    QString m_result;
    bool m_cancelled = false;
    bool m_realTimePaused = false;
};

} // namespace sv::editor::forms
