#pragma once

#include <QString>
#include <QStringList>

namespace sv::console {

// What the console's views share for the life of the program.
struct ConsoleState
{
    // Report files that the reports explorer shows instead of a folder, once, while
    // `reportListMode` is set ("LoadReport", or a second start handing reports over).
    QStringList pendingReports;
    bool reportListMode = false;
    // Files made for one use (temporary group files); deleted when the main window closes.
    QStringList temporaryFiles;
    // "ConfigWd" / "ConfigCritical": the program ends once their dialog is done.
    bool closeAfterDialogs = false;
    // Set while the copies explorer or the reports explorer rebuilds its list: the view
    // switching is refused meanwhile.
    bool busy = false;

    static ConsoleState &instance();
};

// Sets the busy mark for its lifetime (nesting keeps the outer mark).
class BusyMark
{
public:
    BusyMark();
    ~BusyMark();
    BusyMark(const BusyMark &) = delete;
    BusyMark &operator=(const BusyMark &) = delete;

private:
    bool m_wasBusy;
};

// The console's command line. Switches begin with "/" or "-" and are compared without regard to
// case; since an absolute path begins with "/" too, only the three names below are switches and
// every other argument is a parameter.
struct ConsoleArguments
{
    bool configWd = false;
    bool configCritical = false;
    bool loadReport = false;
    // The parameters that name an existing file (the report files of "LoadReport").
    QStringList files;
};
ConsoleArguments parseConsoleArguments(const QStringList &args);

// True when the path (in the reversible name form) names an existing file, not a folder.
bool isExistingFile(const QString &path);
bool isExistingFolder(const QString &path);

} // namespace sv::console
