/*
 * Turns qmsv's argument list into a MailerArgs. Each argument is matched against a switch ignoring
 * case, and the text after the switch loses one surrounding pair of double quotes. The result is
 * written to out only when every argument is known and the server, the recipients and the body
 * file are all present. Any failure returns a French message at once and leaves out untouched.
 */
#include "MailerArgs.h"

namespace sv::mailer {

namespace {

QString unquote(const QString &value)
{
    // At least two characters are needed, so a lone '"' stays as it is, while '""' becomes empty.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString usageText()
{
    return QStringLiteral("Usage : qmsv -h:<serveur> -f:<expéditeur> -t:<destinataires> -pt:<port> "
                          "-s:<sujet> [-ma:<nom>] [-lg -usr:<utilisateur> -pw:<mot de passe>|-pw:-] "
                          "-bf:<fichier du message>");
}

QString parseArguments(const QStringList &args, MailerArgs *out)
{
    MailerArgs a;
    for (const QString &arg : args) {
        auto value = [&arg](int prefixLength) { return unquote(arg.mid(prefixLength)); };
        auto has = [&arg](const char *prefix) {
            return arg.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
        };
        // The two bare switches need an exact match; the rest match by prefix. A switch given
        // twice keeps its last value.
        if (arg.compare(QLatin1String("-__ISSV_"), Qt::CaseInsensitive) == 0) {
            a.fromSarvio = true;
        } else if (arg.compare(QLatin1String("-lg"), Qt::CaseInsensitive) == 0) {
            a.login = true;
        } else if (has("-h:")) {
            a.host = value(3).trimmed();
        } else if (has("-f:")) {
            a.from = value(3).trimmed();
        } else if (has("-t:")) {
            a.to = value(3).trimmed();
        } else if (has("-pt:")) {
            bool ok = false;
            const int port = value(4).trimmed().toInt(&ok);
            // "-pt:0", "-pt:70000" and "-pt:abc" each stop parsing with an error before any later
            // argument is read.
            if (!ok || port <= 0 || port > 65535)
                return QStringLiteral("Port SMTP invalide : \"%1\".").arg(value(4));
            a.port = port;
        } else if (has("-s:")) {
            a.subject = value(3);
        } else if (has("-ma:")) {
            a.mailerName = value(4);
        } else if (has("-usr:")) {
            a.user = value(5);
        } else if (has("-pw:")) {
            a.password = value(4);
            // "-pw:-" leaves the password empty and sets passwordFromStdin, and main then reads
            // the real password from standard input.
            a.passwordFromStdin = a.password == QLatin1String("-");
            if (a.passwordFromStdin)
                a.password.clear();
        } else if (has("-bf:")) {
            a.bodyFile = value(4);
        } else {
            return QStringLiteral("Argument inconnu : \"%1\".").arg(arg);
        }
    }
    // Only these three values are required; an empty sender or subject passes.
    if (a.host.isEmpty())
        return QStringLiteral("Aucun serveur SMTP n'est indiqué (-h:).");
    if (a.to.isEmpty())
        return QStringLiteral("Aucun destinataire n'est indiqué (-t:).");
    if (a.bodyFile.isEmpty())
        return QStringLiteral("Aucun fichier de message n'est indiqué (-bf:).");
    *out = a;
    return {};
}

} // namespace sv::mailer
