#pragma once

// How the report mail reaches its SMTP server, decided from the server, the port and whether a
// login is given. The mailer applies it; the mail dialog shows it so the user knows beforehand
// what the sending will do. Kept free of any library so both can use it.

#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace sv::shared {

enum class MailSecurity
{
    // Port 465: TLS from the first byte, the server's certificate checked.
    ImplicitTls,
    // A login to send: STARTTLS is required and the certificate checked; a server that offers
    // no encryption gets neither the login nor the message.
    RequiredStartTls,
    // No login (or a server on this machine): STARTTLS when the server offers it, else plain.
    OpportunisticStartTls,
};

inline constexpr int kImplicitTlsPort = 465;

// True for a server on this machine: "localhost", 127.0.0.0/8, ::1 and ::ffff:127.x.y.z.
// Only literal addresses and "localhost" count: a name that a resolver maps to 127.0.0.1 could
// as well be mapped elsewhere by someone else's resolver, so it gets no exemption.
inline bool isLoopbackMailHost(const QString &host)
{
    QString h = host.trimmed();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray bytes = h.toLatin1();
    if (bytes.contains('\0') || bytes.size() != h.size())
        return false;
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, bytes.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

inline MailSecurity mailSecurityFor(const QString &host, int port, bool withLogin)
{
    if (port == kImplicitTlsPort)
        return MailSecurity::ImplicitTls;
    if (withLogin && !isLoopbackMailHost(host))
        return MailSecurity::RequiredStartTls;
    return MailSecurity::OpportunisticStartTls;
}

// One French sentence for the mail dialog.
inline QString mailSecurityText(const QString &host, int port, bool withLogin)
{
    switch (mailSecurityFor(host, port, withLogin)) {
    case MailSecurity::ImplicitTls:
        return QStringLiteral("Connexion chiffrée (SSL/TLS) dès l'ouverture, certificat du serveur vérifié.");
    case MailSecurity::RequiredStartTls:
        return QStringLiteral("Connexion chiffrée obligatoire (STARTTLS), certificat du serveur vérifié : "
                              "sans chiffrement, ni le mot de passe ni le rapport ne sont envoyés.");
    case MailSecurity::OpportunisticStartTls:
        break;
    }
    if (withLogin)
        return QStringLiteral("Serveur sur cet ordinateur : connexion chiffrée (STARTTLS) si le serveur la "
                              "propose, sinon le mot de passe passe en clair sans quitter la machine.");
    return QStringLiteral("Connexion chiffrée (STARTTLS) si le serveur la propose, sinon envoi en clair.");
}

} // namespace sv::shared
