#pragma once

#include "shared/JobFile.h"

#include <QWidget>
#include <functional>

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
};

} // namespace sv::editor::forms
