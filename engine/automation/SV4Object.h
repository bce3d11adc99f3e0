#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <functional>

namespace sv::engine {

class AutomationServer;
class EngineActions;

// The engine's automation object, exported at /SV4 with the interface "Sarvio.ISV4": the sixteen
// operations through which the console, the editor and the tray scheduler drive the engine.
//
// Argument mapping on the bus, the same for every method: a file name or text (an automation
// VARIANT holding a string) is a D-Bus string "s", a flag (a VARIANT holding a boolean) a D-Bus
// boolean "b", `ChangeState`'s number an int32 "i"; a result is the method's single out argument,
// "s" or "b". No argument is a D-Bus variant, so that a call can be typed by hand:
//   gdbus call --session --dest Sarvio.SV4 --object-path /SV4 --method Sarvio.ISV4.ExpandEnv '%SV_YEAR%'
//   busctl --user call Sarvio.SV4 /SV4 Sarvio.ISV4 ReinitCopy sbbb ~/Docs.sv4 true false false
//
// Long operations (runs, group runs, the restore wizard, the about and exclusion windows, the
// reinitialisation and the end action) are handed to the server's queue and answered when their
// work is over; `About2` is answered before its window opens. The queries (`ExpandEnv`,
// `CanRestore`, `GetCopyByName`, `GetCopyByGUID`) and `ExportConfig` touch no run state and show
// no window, so they are answered at once, even while a run goes on.
//
// An error of the operation itself comes back as the D-Bus error "Sarvio.ISV4.Error" with a
// French text. What a run reports (a failed copy, a missing job file) is shown to the user by the
// run and the call succeeds.
class SV4Object : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Sarvio.ISV4")
    Q_CLASSINFO("D-Bus Introspection", "  <interface name=\"Sarvio.ISV4\">\n"
                                       "    <method name=\"OpenCopyFile\">\n"
                                       "      <arg name=\"AFileName\" type=\"s\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"About\"/>\n"
                                       "    <method name=\"About2\"/>\n"
                                       "    <method name=\"OpenGroupFile\">\n"
                                       "      <arg name=\"AFileName\" type=\"s\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"OpenGroupFile2\">\n"
                                       "      <arg name=\"AFileName\" type=\"s\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"RestoreWiz\">\n"
                                       "      <arg name=\"AFileName\" type=\"s\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"CanRestore\">\n"
                                       "      <arg name=\"AFileName\" type=\"s\" direction=\"in\"/>\n"
                                       "      <arg name=\"AResult\" type=\"b\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"ExpandEnv\">\n"
                                       "      <arg name=\"AString\" type=\"s\" direction=\"in\"/>\n"
                                       "      <arg name=\"AResult\" type=\"s\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"ChangeState\">\n"
                                       "      <arg name=\"iNew\" type=\"i\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"OpenCopyFile2\">\n"
                                       "      <arg name=\"AFileName\" type=\"s\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"ExportConfig\">\n"
                                       "      <arg name=\"AFileName\" type=\"s\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"OpenCopyFile3\">\n"
                                       "      <arg name=\"AFileName\" type=\"s\" direction=\"in\"/>\n"
                                       "      <arg name=\"ADestination\" type=\"s\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"GetCopyByName\">\n"
                                       "      <arg name=\"AName\" type=\"s\" direction=\"in\"/>\n"
                                       "      <arg name=\"AResult\" type=\"s\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"GetCopyByGUID\">\n"
                                       "      <arg name=\"AName\" type=\"s\" direction=\"in\"/>\n"
                                       "      <arg name=\"AResult\" type=\"s\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"ReinitCopy\">\n"
                                       "      <arg name=\"AFileName\" type=\"s\" direction=\"in\"/>\n"
                                       "      <arg name=\"BDeleteDest\" type=\"b\" direction=\"in\"/>\n"
                                       "      <arg name=\"BDeleteReport\" type=\"b\" direction=\"in\"/>\n"
                                       "      <arg name=\"BDeleteShortcuts\" type=\"b\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"ShowExcludeList\"/>\n"
                                       "  </interface>\n")

public:
    // The D-Bus error name of a failed operation.
    static constexpr char kErrorName[] = "Sarvio.ISV4.Error";

    // Without a server (direct calls in the process), long operations run at once.
    explicit SV4Object(EngineActions &actions, AutomationServer *server = nullptr, QObject *parent = nullptr);

public Q_SLOTS:
    void OpenCopyFile(const QString &AFileName);
    void About();
    void About2();
    void OpenGroupFile(const QString &AFileName);
    void OpenGroupFile2(const QString &AFileName);
    void RestoreWiz(const QString &AFileName);
    bool CanRestore(const QString &AFileName);
    QString ExpandEnv(const QString &AString);
    void ChangeState(int iNew);
    void OpenCopyFile2(const QString &AFileName);
    void ExportConfig(const QString &AFileName);
    void OpenCopyFile3(const QString &AFileName, const QString &ADestination);
    QString GetCopyByName(const QString &AName);
    QString GetCopyByGUID(const QString &AName);
    void ReinitCopy(const QString &AFileName, bool BDeleteDest, bool BDeleteReport, bool BDeleteShortcuts);
    void ShowExcludeList();

private:
    // The work of a long operation: an error text, empty on success.
    using Work = std::function<QString()>;
    void submitLong(Work work, bool answerFirst = false);
    // A short operation finished: its error, when there is one, goes back to a D-Bus caller.
    void finishShort(const QString &error);
    // The file to open: a "~/" name resolved into the copies folder. A missing file shows the end
    // window "Le fichier source est introuvable !" and gives an empty path.
    QString existingFile(const QString &name) const;

    EngineActions &m_actions;
    AutomationServer *m_server;
};

} // namespace sv::engine
