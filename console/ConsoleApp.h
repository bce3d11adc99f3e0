#pragma once

#include "console/ConsoleState.h"
#include "console/forms/ConsoleSplashForm.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace sv::console {

namespace forms {
class TMainForm;
} // namespace forms

// What the console starts outside itself. The program uses these; tests record the requests.
class ConsoleLauncher
{
public:
    virtual ~ConsoleLauncher() = default;
    // jobeditor "/CreateCopy" on the folder (the sources wait in SwapData).
    virtual bool newJob(const QString &folder);
    virtual void showHelp(QWidget *parent);
};

// The console program: its single instance, the start sequence up to the message loop, and the
// object that receives message 1201.
class ConsoleApp : public QObject
{
    Q_OBJECT

public:
    ConsoleApp(const ConsoleArguments &arguments, ConsoleLauncher &launcher, QObject *parent = nullptr);
    ~ConsoleApp() override;

    // Runs the start sequence. False when the program is to end at once: a second instance has
    // handed its request over to the first.
    bool start();

    // Message 1201, as the bus delivers it.
    void handleMessage(int wParam, int lParam);

    bool ownsInstance() const { return m_ownsInstance; }
    forms::TMainForm *mainForm() const { return m_main.get(); }
    forms::TConsoleSplashForm *splash() const { return m_splash; }

    // Test seam: "ConfigWd" and "ConfigCritical" hand their dialog to the hook instead of
    // showing it modally.
    using DialogHook = std::function<void(QDialog *dialog)>;
    void setDialogHook(DialogHook hook) { m_dialogHook = std::move(hook); }

Q_SIGNALS:
    // The main window has closed: the program ends.
    void finished();

private:
    // True when this process is the console (or there is no bus to ask); false for a second
    // instance, which has then handed its request over.
    bool takeInstance();
    void handOver();

    ConsoleArguments m_args;
    ConsoleLauncher &m_launcher;
    std::unique_ptr<forms::TMainForm> m_main;
    QPointer<forms::TConsoleSplashForm> m_splash;
    QObject *m_messages = nullptr;
    bool m_ownsInstance = false;
    DialogHook m_dialogHook;
};

// The object that receives message 1201 ("Message(int, int)") at the path of the console's
// single-instance name. The message is handled from the event loop, so that the sender's call
// returns at once whatever the message sets off.
class ConsoleMessageTarget : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Sarvio.IMessage")

public:
    explicit ConsoleMessageTarget(ConsoleApp &app) : QObject(&app), m_app(app) {}

public Q_SLOTS:
    void Message(int wParam, int lParam);

private:
    ConsoleApp &m_app;
};

} // namespace sv::console
