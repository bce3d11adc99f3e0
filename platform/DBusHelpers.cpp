/*
 * Wraps the session bus: single-instance names are taken, tested and released through the bus
 * daemon's interface, methods are called with a blocking wait or posted without one, and
 * activation files are written so the bus can start a program on demand. Every public function
 * checks the bus connection and the bus-name syntax before acting. Failures come back as false, 0
 * or a French message in the optional `error` out-parameter, which is cleared on success.
 * Activation file paths are built from the bus name, so the name check must run before any file is
 * written or removed.
 */
#include "DBusHelpers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace sv::platform {

namespace {

// The session bus is reached once per process; Qt caches the connection itself.
QDBusConnectionInterface *busInterface()
{
    // A disconnected bus yields no interface, and every caller turns that null into its own
    // failure value.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    return bus.interface();
}

bool isValidBusName(const QString &name)
{
    // Well-known names: at least two dot-separated elements of [A-Za-z0-9_-], none starting
    // with a digit, at most 255 characters. Checking here also keeps a name from leaving the
    // services folder of the activation files.
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+$"));
    // The regular expression alone has no length limit, so the 255-character ceiling is checked
    // separately.
    return !name.isEmpty() && name.size() <= 255 && re.match(name).hasMatch();
}

QString quoteExecArgument(const QString &arg)
{
    // An argument made only of these characters needs no quoting in an activation Exec line and is
    // returned unchanged.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=,+@%-]+$"));
    if (plain.match(arg).hasMatch())
        return arg;
    QString quoted = arg;
    // Backslashes are doubled first, so the backslashes added by the next three escapes are not
    // doubled again; "/opt/my app/run" comes back as "\"/opt/my app/run\"".
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    quoted.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

bool sessionBusAvailable()
{
    return QDBusConnection::sessionBus().isConnected();
}

bool isNameOwned(const QString &name)
{
    QDBusConnectionInterface *iface = busInterface();
    // An invalid name is refused before it reaches the bus, so the daemon never answers with an
    // error for a malformed name.
    if (!iface || !isValidBusName(name))
        return false;
    const QDBusReply<bool> reply = iface->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}

quint32 ownerPid(const QString &name)
{
    QDBusConnectionInterface *iface = busInterface();
    if (!iface || !isValidBusName(name))
        return 0;
    // A failed reply and an unowned name both give 0, so 0 cannot be told apart from a real answer
    // here.
    const QDBusReply<uint> reply = iface->servicePid(name);
    return reply.isValid() ? reply.value() : 0;
}

bool ownName(const QString &name, bool allowReplacement)
{
    QDBusConnectionInterface *iface = busInterface();
    if (!iface || !isValidBusName(name))
        return false;
    // DontQueueService makes a taken name fail at once instead of waiting in the daemon's queue
    // until the name is freed.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        iface->registerService(name, QDBusConnectionInterface::DontQueueService,
                               allowReplacement ? QDBusConnectionInterface::AllowReplacement
                                                : QDBusConnectionInterface::DontAllowReplacement);
    // Only ServiceRegistered counts; any other reply value or a failed call gives false.
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool releaseName(const QString &name)
{
    QDBusConnectionInterface *iface = busInterface();
    if (!iface || !isValidBusName(name))
        return false;
    const QDBusReply<bool> reply = iface->unregisterService(name);
    return reply.isValid() && reply.value();
}

bool callMethod(const QString &service, const QString &path, const QString &interface, const QString &method,
                const QVariantList &args, int timeoutMs, QVariant *result, QString *error)
{
    // Writes the message only when the caller passed an `error` pointer, and always returns false
    // so each check can `return fail(...)`.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(QStringLiteral("Le bus de session D-Bus n'est pas disponible."));
    if (!isValidBusName(service))
        return fail(QStringLiteral("Nom de service D-Bus invalide : \"%1\".").arg(service));

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    // Without this the bus could launch the program named in an activation file; a call to an
    // unowned name fails instead.
    call.setAutoStartService(false);
    const QDBusMessage answer = bus.call(call, QDBus::Block, timeoutMs);
    // Any answer other than a reply, including an error message or a timeout, is reported with the
    // bus's error text.
    if (answer.type() != QDBusMessage::ReplyMessage)
        return fail(QStringLiteral("L'appel de %1.%2 sur \"%3\" a échoué : %4")
                        .arg(interface, method, service, answer.errorMessage()));
    if (result) {
        const QList<QVariant> values = answer.arguments();
        *result = values.isEmpty() ? QVariant() : values.first();
    }
    if (error)
        error->clear();
    return true;
}

bool sendMessage(const QString &service, const QString &path, const QString &interface, int p1, int p2)
{
    // Checking ownership first means a message to an absent owner is dropped here rather than
    // handed to the bus.
    if (!isNameOwned(service))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QLatin1String(kMessageMethod));
    // The two integers are appended in order as the method's two arguments.
    call << p1 << p2;
    call.setAutoStartService(false);
    // Posted, not sent: the answer (or an error from a vanished owner) is not waited for.
    return QDBusConnection::sessionBus().send(call);
}

QString activationFilePath(const QString &busName)
{
    // The generic data location is where per-user activation files live; the home fallback covers
    // a platform that reports no such location.
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    // The name is not checked here; writeActivationFile and removeActivationFile check it before
    // using this path.
    return QDir::cleanPath(data) + QStringLiteral("/dbus-1/services/") + busName + QStringLiteral(".service");
}

QString activationExecLine(const QString &program, const QStringList &args)
{
    // Each part is quoted on its own and the parts are joined with single spaces, so an argument
    // holding a blank stays one argument.
    QStringList parts{quoteExecArgument(program)};
    for (const QString &arg : args)
        parts.append(quoteExecArgument(arg));
    return parts.join(QLatin1Char(' '));
}

bool writeActivationFile(const QString &busName, const QString &execLine, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!isValidBusName(busName))
        return fail(QStringLiteral("Nom de service D-Bus invalide : \"%1\".").arg(busName));
    // A line break would end the Exec key and start a new line in the file, so any CR or LF is
    // refused.
    if (execLine.trimmed().isEmpty() || execLine.contains(QLatin1Char('\n')) ||
        execLine.contains(QLatin1Char('\r')))
        return fail(QStringLiteral("Ligne de commande d'activation invalide."));

    const QString path = activationFilePath(busName);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(
            QStringLiteral("Impossible de créer le dossier \"%1\".").arg(QFileInfo(path).absolutePath()));
    // QSaveFile writes into a temporary file and only replaces the target on commit, so a failed
    // write leaves the previous file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(
            QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2").arg(path, file.errorString()));
    // For example name "A.B" and exec "/usr/bin/x" give the three lines "[D-BUS Service]",
    // "Name=A.B" and "Exec=/usr/bin/x".
    const QString text = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(busName, execLine);
    file.write(text.toUtf8());
    if (!file.commit())
        return fail(
            QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2").arg(path, file.errorString()));
    if (error)
        error->clear();
    return true;
}

bool removeActivationFile(const QString &busName, QString *error)
{
    if (!isValidBusName(busName)) {
        if (error)
            *error = QStringLiteral("Nom de service D-Bus invalide : \"%1\".").arg(busName);
        return false;
    }
    const QString path = activationFilePath(busName);
    // An absent file counts as already removed and returns true.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        if (error)
            *error = QStringLiteral("Impossible de supprimer le fichier \"%1\".").arg(path);
        return false;
    }
    if (error)
        error->clear();
    return true;
}

} // namespace sv::platform
