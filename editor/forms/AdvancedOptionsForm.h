#pragma once

#include "editor/forms/EditorDialogs.h"
#include "shared/JobFile.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace sv::platform {
class Registry;
}

namespace sv::editor::forms {

// "Paramètres avancés": every option of a job that the wizard pages do not show. The dialog
// edits the record it is given: "Fermer" checks the whole dialog and stores into the record,
// "Annuler" leaves the record as it was. Values typed as text become integers only on the store,
// after the check has accepted them.
class TAdvancedOptionsForm : public QDialog
{
    Q_OBJECT

public:
    // `hive` is the settings hive shown by the "Registre" tab (the suite's own by default).
    explicit TAdvancedOptionsForm(shared::JobFile &job, QWidget *parent = nullptr,
                                  const QString &hivePath = QString());
    ~TAdvancedOptionsForm() override;

    // The dialogs behind the buttons "Filtres...", "Paramètres mail", "Obtenir n° série...",
    // "Configurer programme pré-copie" and "post-copie". A button whose dialog is missing says
    // notAvailableText().
    void setDialogs(const EditorDialogs &dialogs);

    // Sets every control from a record / writes every control into a record.
    void loadFrom(const shared::JobFile &job);
    void storeInto(shared::JobFile &job) const;
    // The closing check: true when the dialog may close; otherwise the failing tab is in front.
    bool checkAll();

    QTabWidget *tabs() const { return m_tabs; }

    // The "Registre" tab: adds the selected node as a key path.
    void addSelectedRegistryKey();

    static QString notAvailableText();
    // Puts into a new job the values this dialog offers before any job is loaded, where they
    // differ from those of a job file without the keys: a report with its file, the slider at
    // 100 %, the ZIP regenerated without a question, the archive bit cleared, SmartRelink on.
    static void applyNewJobDefaults(shared::JobFile &job);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFilterTab();
    void buildReportTab();
    void buildErrorTab();
    void buildDateTab();
    void buildSizeTab();
    void buildRemovableTab();
    void buildProgramTab();
    void buildRegistryTab();
    void buildMessageTab();
    void buildMiscTab();
    void buildArchiveTab();
    void updateStates();
    void updatePercentLabel();
    void browseReportFile();
    void notAvailable();
    void openFilters(QPlainTextEdit *memo);
    void openMail();
    void openSerialReader();
    void openProgram(const EditorDialogs::JobDialog &dialog);
    void loadRegistryChildren(QTreeWidgetItem *item);
    bool fail(QWidget *tab, const QString &text);

    shared::JobFile &m_job;
    QString m_hivePath;
    EditorDialogs m_dialogs;
    QTabWidget *m_tabs = nullptr;

    // Inclusions / Exclusions
    QWidget *m_filterTab = nullptr;
    QRadioButton *m_filterNone = nullptr;
    QRadioButton *m_filterInclude = nullptr;
    QRadioButton *m_filterExclude = nullptr;
    QPlainTextEdit *m_includeMemo = nullptr;
    QPlainTextEdit *m_excludeMemo = nullptr;
    QPushButton *m_includeFilters = nullptr;
    QPushButton *m_excludeFilters = nullptr;
    QWidget *m_filterModeBox = nullptr;
    QRadioButton *m_filterByName = nullptr;
    QRadioButton *m_filterByPath = nullptr;

    // Rapports
    QWidget *m_reportTab = nullptr;
    QCheckBox *m_reportUse = nullptr;
    QWidget *m_reportBody = nullptr;
    QRadioButton *m_reportNever = nullptr;
    QRadioButton *m_reportAsk = nullptr;
    QRadioButton *m_reportAlways = nullptr;
    QCheckBox *m_reportAutoValid = nullptr;
    QCheckBox *m_reportSave = nullptr;
    QLineEdit *m_reportPath = nullptr;
    QPushButton *m_reportBrowse = nullptr;
    QCheckBox *m_reportAppend = nullptr;
    QSlider *m_reportPercent = nullptr;
    QLabel *m_reportPercentLabel = nullptr;
    QCheckBox *m_reportLogDates = nullptr;
    QRadioButton *m_levelMinimal = nullptr;
    QRadioButton *m_levelStandard = nullptr;
    QRadioButton *m_levelMaximal = nullptr;
    QPushButton *m_mailButton = nullptr;

    // Gestion des erreurs de copie
    QWidget *m_errorTab = nullptr;
    QRadioButton *m_errorIgnore = nullptr;
    QRadioButton *m_errorRetry = nullptr;
    QRadioButton *m_errorCancel = nullptr;
    QRadioButton *m_errorNoMessage = nullptr;
    QRadioButton *m_errorAsk = nullptr;
    QRadioButton *m_errorAuto = nullptr;
    QLineEdit *m_errorDelay = nullptr;
    QCheckBox *m_errorExec = nullptr;
    QLineEdit *m_errorCmd = nullptr;
    QLineEdit *m_errorRetries = nullptr;
    QCheckBox *m_errorRegenerate = nullptr;
    QCheckBox *m_errorDontClose = nullptr;

    // Gestion des dates
    QWidget *m_dateTab = nullptr;
    QRadioButton *m_dateNone = nullptr;
    QRadioButton *m_dateFixed = nullptr;
    QRadioButton *m_dateAge = nullptr;
    QDateEdit *m_dateValue = nullptr;
    QListWidget *m_dateChoices = nullptr;
    QLineEdit *m_ageValue = nullptr;
    QListWidget *m_ageChoices = nullptr;

    // Taille des fichiers
    QWidget *m_sizeTab = nullptr;
    QRadioButton *m_sizeNone = nullptr;
    QRadioButton *m_sizeUse = nullptr;
    QLineEdit *m_size1 = nullptr;
    QListWidget *m_size1Choices = nullptr;
    QCheckBox *m_sizeUse2 = nullptr;
    QLineEdit *m_size2 = nullptr;
    QListWidget *m_size2Choices = nullptr;

    // Périph. Amovibles
    QWidget *m_removableTab = nullptr;
    QCheckBox *m_presenceCheck = nullptr;
    QComboBox *m_presenceDrive = nullptr;
    QCheckBox *m_presenceInsert = nullptr;
    QCheckBox *m_nameCheck = nullptr;
    QComboBox *m_nameDrive = nullptr;
    QLineEdit *m_nameValue = nullptr;
    QCheckBox *m_nameInsert = nullptr;
    QCheckBox *m_serialCheck = nullptr;
    QComboBox *m_serialDrive = nullptr;
    QLineEdit *m_serialValue = nullptr;
    QCheckBox *m_serialInsert = nullptr;
    QPushButton *m_serialRead = nullptr;

    // Programmes
    QPushButton *m_programBefore = nullptr;
    QPushButton *m_programAfter = nullptr;

    // Registre
    QWidget *m_registryTab = nullptr;
    QCheckBox *m_registryUse = nullptr;
    QTreeWidget *m_registryTree = nullptr;
    QPushButton *m_registryAdd = nullptr;
    QListWidget *m_registryKeys = nullptr;
    QLineEdit *m_registryFile = nullptr;

    // Messages
    QWidget *m_messageTab = nullptr;
    QCheckBox *m_messageShow = nullptr;
    QLineEdit *m_messageText = nullptr;
    QCheckBox *m_messageAuto = nullptr;
    QLineEdit *m_messageDelay = nullptr;
    QLabel *m_messageChooseLabel = nullptr;
    QRadioButton *m_messageYes = nullptr;
    QRadioButton *m_messageNo = nullptr;

    // Divers
    QCheckBox *m_miscNoAutoClose = nullptr;
    QComboBox *m_miscNewState = nullptr;
    QCheckBox *m_miscNoEndWin = nullptr;
    QCheckBox *m_miscTrace = nullptr;
    QCheckBox *m_miscSmartRelink = nullptr;

    // Bit d'archive
    QCheckBox *m_archReset = nullptr;
    QCheckBox *m_archUse = nullptr;
    QComboBox *m_archList = nullptr;
};

} // namespace sv::editor::forms
