#pragma once

#include <QIcon>
#include <QString>
#include <functional>

class QComboBox;
class QWidget;

namespace sv::shared {

// Installs what the shared procedures need from a program with windows: the Shift key probe of
// ShiftKeyDown() and the desktop's "open" through QDesktopServices. Call once after the
// QApplication exists.
void installWidgetHooks();
// Either Shift key is held now.
bool guiShiftKeyDown();

// Warning box with Yes and No; true for Yes.
bool AskYesNo(const QString &text, QWidget *parent = nullptr);

// The file dialog of configuration profiles (".svc" in the configuration folder), with French
// texts whatever translations the system has; the extension is added to a saved name without
// one. Empty when cancelled.
QString AskProfileFile(QWidget *parent, bool save, const QString &title);

// The folder chooser, modal over the application's window, starting in `start`. Empty when
// cancelled.
QString BrowseForFolder(const QString &title, const QString &start = QString(), QWidget *parent = nullptr);
// Test seam: when set, BrowseForFolder returns the hook's answer without showing anything.
using BrowseForFolderHook = std::function<QString(const QString &title, const QString &start)>;
void setBrowseForFolderHook(BrowseForFolderHook hook);

// 26 entries "A:\" to "Z:\", the first selected.
void FillDriveCombo(QComboBox *combo);
// A letter key (a to z, any case) selects the matching drive; true when the key was a letter.
bool SelectDriveByKey(QComboBox *combo, int key);
// Selects the entry equal to the text without regard to case, else the first entry.
void SelectComboText(QComboBox *combo, const QString &text);

// The type check of profile loading with its refusal box (error, OK); true when the types match.
bool CheckConfigTypeBox(const QString &found, const QString &expected, QWidget *parent = nullptr);

// The suite's icon, for the windows and the tray of every program (QApplication::setWindowIcon):
// the sizes drawn for it are built into the programs, so a program run from the build tree shows
// the same icon as the installed one that its launchers name.
QIcon ApplicationIcon();

// Opens help.pdf of the help folder with the desktop's viewer; shows the missing-help box when it
// is not there, and where it is when nothing could open it.
void ShowHelp(QWidget *parent = nullptr);

} // namespace sv::shared
