/*
 * Parses svwebdrive's command line into a WebDriveCommand. Each argument loses one pair of
 * wrapping quotes; the two-argument "<letter>: /d" form is tried first as an unmount. Otherwise
 * every argument must match a known switch, and a repeated switch keeps its last value. Site and
 * drive are required, and any of user, password or address makes the mount a temporary site, which
 * then needs a non-empty address.
 */
#include "WebDriveArgs.h"

namespace sv::webdrive {

namespace {

// Only a matched pair is removed: a lone '"' has size 1 and stays, and "\"abc\"" becomes "abc".
QString unquoted(QString value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}

// "X" from "X", "X:" or "X:\": a drive letter, upper case; a null character otherwise.
QChar letterOf(const QString &text)
{
    const QString t = unquoted(text.trimmed());
    // More than three characters cannot be "X", "X:" or "X:\", so "C:\x" (size 4) is refused.
    if (t.isEmpty() || t.size() > 3)
        return {};
    const QChar c = t.at(0).toUpper();
    if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
        return {};
    // Examples: "c" and "c:/" both give 'C', while "cd" gives a null character.
    if (t.size() >= 2 && t.at(1) != QLatin1Char(':'))
        return {};
    if (t.size() == 3 && t.at(2) != QLatin1Char('\\') && t.at(2) != QLatin1Char('/'))
        return {};
    return c;
}

bool takeSwitch(const QString &arg, const QString &name, QString *value)
{
    // The colon belongs to the prefix, so "/p:" never matches "/pr:0", and the comparison ignores
    // case, so "/S:" matches "s".
    const QString prefix = QLatin1Char('/') + name + QLatin1Char(':');
    if (!arg.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    *value = unquoted(arg.mid(prefix.size()));
    return true;
}

QString invalid(const QString &why)
{
    return QStringLiteral("Ligne de commande invalide : %1").arg(why);
}

} // namespace

QString parseCommandLine(const QStringList &rawArgs, WebDriveCommand *command)
{
    QStringList args;
    for (const QString &a : rawArgs)
        args << unquoted(a);

    // Unmount: "<letter>: /d", in that order, nothing else.
    if (args.size() == 2 && args.at(1).compare(QLatin1String("/d"), Qt::CaseInsensitive) == 0) {
        const QChar letter = letterOf(args.at(0));
        // letterOf accepts a bare "E", but the unmount form demands the colon: "E /d" is refused
        // and "E: /d" passes.
        if (letter.isNull() || !args.at(0).contains(QLatin1Char(':')))
            return invalid(QStringLiteral("« %1 » n'est pas une lettre de lecteur.").arg(args.at(0)));
        *command = WebDriveCommand();
        command->kind = CommandKind::Unmount;
        command->letter = letter;
        return {};
    }

    WebDriveCommand c;
    bool hasSite = false, hasDrive = false, hasUser = false, hasPassword = false, hasAddress = false;
    QString driveText;
    // The first argument that matches no switch ends parsing with an error.
    for (const QString &arg : args) {
        QString value;
        if (takeSwitch(arg, QStringLiteral("s"), &value)) {
            c.site = value;
            hasSite = true;
        } else if (takeSwitch(arg, QStringLiteral("d"), &value)) {
            driveText = value;
            hasDrive = true;
        } else if (takeSwitch(arg, QStringLiteral("u"), &value)) {
            c.user = value;
            hasUser = true;
        } else if (takeSwitch(arg, QStringLiteral("pr"), &value)) {
            // The site's protocol choice; the address's scheme decides here.
        } else if (takeSwitch(arg, QStringLiteral("p"), &value)) {
            // "/p:-" sets passwordFromInput and leaves the password empty.
            c.passwordFromInput = value == QLatin1String("-");
            c.password = c.passwordFromInput ? QString() : value;
            hasPassword = true;
        } else if (takeSwitch(arg, QStringLiteral("url"), &value)) {
            c.address = value.trimmed();
            hasAddress = true;
        } else if (arg.compare(QLatin1String("/nosaveuserinfo"), Qt::CaseInsensitive) == 0) {
            c.saveUserInfo = false;
        } else {
            return invalid(QStringLiteral("option inconnue « %1 ».").arg(arg));
        }
    }
    if (!hasSite || c.site.trimmed().isEmpty())
        return invalid(QStringLiteral("le nom du site (/s:) manque."));
    // A site name becomes a key of the settings hive: no separator may reach it.
    if (c.site.contains(QLatin1Char('\\')) || c.site.contains(QLatin1Char('/')))
        return invalid(QStringLiteral("le nom du site « %1 » contient un séparateur.").arg(c.site));
    if (!hasDrive)
        return invalid(QStringLiteral("la lettre de lecteur (/d:) manque."));
    c.letter = letterOf(driveText);
    // An empty "/d:" gives a null letter and is refused here.
    if (c.letter.isNull())
        return invalid(QStringLiteral("« %1 » n'est pas une lettre de lecteur.").arg(driveText));
    // For example, "/s:x /d:E /u:bob" fails for lack of /url:, while "/s:x /d:E" alone mounts the
    // stored site.
    if (hasUser || hasPassword || hasAddress) {
        if (!hasAddress || c.address.isEmpty())
            return invalid(QStringLiteral("l'adresse du site (/url:) manque."));
        c.kind = CommandKind::MountTemporarySite;
    } else {
        c.kind = CommandKind::MountDefinedSite;
    }
    *command = c;
    return {};
}

} // namespace sv::webdrive
