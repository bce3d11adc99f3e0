#pragma once

#include "shared/JobFile.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace sv::editor::forms {

// Wizard page "Options de copie": the copy's check boxes, "Options par défaut", the way to
// "Paramètres avancés" and the automatic exclusion list.
class CopyOptionsPage : public QWidget
{
    Q_OBJECT

public:
    // Shows the automatic exclusion list; false with a French reason when it cannot.
    using ExcludeListShower = std::function<bool(QString *error)>;

    explicit CopyOptionsPage(QWidget *parent = nullptr);

    // `Copy`/`CheckAfter`, `DelAfter`, `HiddenAndSystem`, `OverwriteRO`, `KeepAttr`,
    // `DestMustExists`, `IgnoreSysShared`, `UseAutoExcludeList`, `RecopyIfDestModified` and
    // `MiscOpt`/`ShowFilesAtEnd`. Loading asks nothing.
    void loadFrom(const shared::JobFile &job);
    void storeInto(shared::JobFile &job) const;

    // Compression on: the boxes an archive cannot honour are cleared and disabled.
    void setCompression(bool on);
    // The recopy box is offered only for a standard or mirror job differential by date.
    void setRecopyAllowed(bool allowed);
    // "Options par défaut".
    void applyDefaultOptions();

    // Seam for tests: the automation object's ShowExcludeList by default.
    void setExcludeListShower(ExcludeListShower shower);

Q_SIGNALS:
    // "Paramètres avancés" was clicked.
    void advancedOptionsRequested();

private:
    void confirmDeleteAfterCopy(bool checked);
    void showExcludeList();
    void applyRules();

    bool m_compression = false;
    bool m_recopyAllowed = true;
    ExcludeListShower m_showExcludeList;

    QCheckBox *m_checkAfter = nullptr;
    QCheckBox *m_delAfter = nullptr;
    QCheckBox *m_hiddenAndSystem = nullptr;
    QCheckBox *m_overwriteRO = nullptr;
    QCheckBox *m_keepAttr = nullptr;
    QCheckBox *m_destMustExist = nullptr;
    QCheckBox *m_ignoreSysShared = nullptr;
    QCheckBox *m_autoExclude = nullptr;
    QLabel *m_excludeListLink = nullptr;
    QCheckBox *m_recopy = nullptr;
    QCheckBox *m_showFilesAtEnd = nullptr;
    QPushButton *m_defaults = nullptr;
    QPushButton *m_advanced = nullptr;
};

} // namespace sv::editor::forms
