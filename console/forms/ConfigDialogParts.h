#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace sv::console::forms {

// Parts shared by the configuration view and its dialogs.

// The file dialogs of the configuration view and its dialogs, in French, with a seam so that
// tests answer them without a window.
enum class FileDialogMode
{
    Open,
    Save,
};

// Empty when cancelled. `filter` is in Qt's form ("Groupe Sarvio (*.sg4)"); `defaultSuffix`
// (without dot) is added to a saved or chosen name that has none.
QString chooseConfigFile(QWidget *parent, FileDialogMode mode, const QString &title, const QString &dir,
                         const QString &filter, const QString &defaultSuffix = QString());

// Test seam: when set, chooseConfigFile returns the hook's answer without showing anything.
using ConfigFileDialogHook = std::function<QString(FileDialogMode mode, const QString &title,
                                                   const QString &dir, const QString &filter)>;
void setConfigFileDialogHook(ConfigFileDialogHook hook);

} // namespace sv::console::forms
