/*
 * Carries out the end-of-run action by one of two paths: a configured command, read first from the
 * environment and then from the settings hive, run as a program, or, when no command is
 * configured, method calls to logind on the system bus. Every helper reports through
 * actionFailure, so an empty string means success and any text is a French message naming the
 * action. executeEndAction picks the path, and endActionFromNumber and endActionName turn stored
 * numbers into actions and actions into the names substituted into commands.
 */
#include "EndAction.h"

#include "Process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <unistd.h>

namespace sv::platform {

namespace {

// The Manager interface at the fixed manager path carries every action; the Session interface is
// used only on a session object path obtained at run time for a log off.
const QString kLogin1Service = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogin1Session = QStringLiteral("org.freedesktop.login1.Session");

// The message reads "Impossible" followed by the action's phrase and the detail; None leaves the
// phrase empty, but executeEndAction returns before any helper is reached with None.
QString actionFailure(EndAction action, const QString &detail)
{
    QString what;
    switch (action) {
    case EndAction::Shutdown:
        what = QStringLiteral("d'éteindre l'ordinateur");
        break;
    case EndAction::Reboot:
        what = QStringLiteral("de redémarrer l'ordinateur");
        break;
    case EndAction::LogOff:
        what = QStringLiteral("de déconnecter l'utilisateur");
        break;
    case EndAction::Standby:
        what = QStringLiteral("de mettre l'ordinateur en veille");
        break;
    case EndAction::Hibernate:
        what = QStringLiteral("de mettre l'ordinateur en veille prolongée");
        break;
    case EndAction::None:
        break;
    }
    return QStringLiteral("Impossible %1 : %2").arg(what, detail);
}

QString viaCommand(EndAction action, bool force, const QString &command)
{
    // Quotes group words as a shell would, without running a shell; an empty or all-blank command
    // yields no parts.
    QStringList parts = QProcess::splitCommand(command);
    if (parts.isEmpty())
        return actionFailure(action, QStringLiteral("la commande configurée est vide."));
    // Replacement is case-insensitive and touches every part, the program name included; e.g.
    // "mytool %ACTION% %force%" with Reboot and force set gives program "mytool" and arguments
    // "reboot" and "1".
    for (QString &part : parts) {
        part.replace(QStringLiteral("%action%"), endActionName(action), Qt::CaseInsensitive);
        part.replace(QStringLiteral("%force%"), force ? QStringLiteral("1") : QStringLiteral("0"),
                     Qt::CaseInsensitive);
    }
    const QString program = parts.takeFirst();
    int exitCode = 0;
    QString error;
    // A program that cannot be run reports runAndWait's error text; the exit code is checked only
    // after a successful run.
    if (!runAndWait(program, parts, QString(), 200, &exitCode, &error))
        return actionFailure(action, error);
    if (exitCode != 0)
        return actionFailure(
            action,
            QStringLiteral("la commande \"%1\" s'est terminée avec le code %2.").arg(program).arg(exitCode));
    return QString();
}

// Sends one blocking call to logind and waits up to 25000 ms; any answer that is not a method
// reply, such as an error or a timeout, becomes failure text, preferring the error message and
// falling back to the error name. With `result`, the reply's first argument is stored, or an
// invalid QVariant when there is none.
QString callLogind(EndAction action, QDBusConnection &bus, const QString &path, const QString &interface,
                   const QString &method, const QVariantList &args, QVariant *result = nullptr)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, path, interface, method);
    call.setArguments(args);
    const QDBusMessage answer = bus.call(call, QDBus::Block, 25000);
    if (answer.type() != QDBusMessage::ReplyMessage)
        return actionFailure(action,
                             answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage());
    if (result)
        *result = answer.arguments().isEmpty() ? QVariant() : answer.arguments().constFirst();
    return QString();
}

QString viaLogind(EndAction action)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return actionFailure(action, QStringLiteral("le bus système D-Bus n'est pas disponible."));
    // logind's interactive flag is passed as false, so no authentication prompt is requested.
    const QVariantList notInteractive{false};
    switch (action) {
    case EndAction::Shutdown:
        return callLogind(action, bus, kLogin1Path, kLogin1Manager, QStringLiteral("PowerOff"),
                          notInteractive);
    case EndAction::Reboot:
        return callLogind(action, bus, kLogin1Path, kLogin1Manager, QStringLiteral("Reboot"), notInteractive);
    case EndAction::Standby:
        return callLogind(action, bus, kLogin1Path, kLogin1Manager, QStringLiteral("Suspend"),
                          notInteractive);
    case EndAction::Hibernate:
        return callLogind(action, bus, kLogin1Path, kLogin1Manager, QStringLiteral("Hibernate"),
                          notInteractive);
    case EndAction::LogOff: {
        // With XDG_SESSION_ID set, the manager terminates that session by its ID in a single call.
        const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
        if (!sessionId.isEmpty())
            return callLogind(action, bus, kLogin1Path, kLogin1Manager, QStringLiteral("TerminateSession"),
                              {sessionId});
        // Started outside a session's environment: the session is the one this process
        // belongs to.
        QVariant sessionPath;
        // The reply's first argument is the session's object path, which is stored in sessionPath.
        const QString error =
            callLogind(action, bus, kLogin1Path, kLogin1Manager, QStringLiteral("GetSessionByPID"),
                       {QVariant::fromValue<quint32>(quint32(getpid()))}, &sessionPath);
        if (!error.isEmpty())
            return error;
        // A reply that holds no object path converts to an empty path, which is reported as
        // "session introuvable".
        const QString path = sessionPath.value<QDBusObjectPath>().path();
        if (path.isEmpty())
            return actionFailure(action, QStringLiteral("session introuvable."));
        // Terminate is called on the session object itself and takes no arguments.
        return callLogind(action, bus, path, kLogin1Session, QStringLiteral("Terminate"), {});
    }
    case EndAction::None:
        break;
    }
    return QString();
}

} // namespace

EndAction endActionFromNumber(int number)
{
    // Only 1..5 match enumerators, so the cast stays inside the enum; 0, negative numbers and 6 or
    // more give None.
    if (number >= 1 && number <= 5)
        return static_cast<EndAction>(number);
    return EndAction::None;
}

QString endActionName(EndAction action)
{
    switch (action) {
    case EndAction::Shutdown:
        return QStringLiteral("shutdown");
    case EndAction::Reboot:
        return QStringLiteral("reboot");
    case EndAction::LogOff:
        return QStringLiteral("logoff");
    case EndAction::Standby:
        return QStringLiteral("standby");
    case EndAction::Hibernate:
        return QStringLiteral("hibernate");
    case EndAction::None:
        break;
    }
    return QString();
}

QString endActionSettingKey()
{
    return QStringLiteral("Software\\Oskane\\Sarvio\\4.0\\Config");
}

QString endActionCommand(const QString &hivePath)
{
    // A variable holding only blanks counts as unset, so the setting is consulted next.
    const QString fromEnv = qEnvironmentVariable(kEndActionEnvVar).trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    const Registry registry(hivePath);
    const auto value =
        registry.readValue(RegRoot::CurrentUser, endActionSettingKey(), QLatin1String(kEndActionValueName));
    // A missing value or a non-string type means no command, and logind is used; REG_EXPAND_SZ
    // text is taken as it stands.
    if (!value || (value->type != RegType::Sz && value->type != RegType::ExpandSz))
        return QString();
    return value->text.trimmed();
}

QString executeEndAction(EndAction action, bool force, const QString &hivePath)
{
    // None returns before any configuration is read or the bus is touched.
    if (action == EndAction::None)
        return QString();
    const QString command = endActionCommand(hivePath);
    // A configured command replaces logind entirely: if the command fails, logind is not tried.
    if (!command.isEmpty())
        return viaCommand(action, force, command);
    return viaLogind(action);
}

} // namespace sv::platform
