#pragma once

#include "shared/MailSecurity.h"

#include <QByteArray>
#include <QString>

namespace sv::mailer {

struct MailerArgs;

// How one sending talks to its server (see shared/MailSecurity.h): "smtps://" on port 465, else
// "smtp://" with STARTTLS. With a login for a server elsewhere than on this machine, TLS is
// required and the server's certificate checked against the system's certificates, so the login
// and the password never cross the network in the clear; without a login STARTTLS is used when
// the server offers it.
struct SmtpConnection
{
    QByteArray url;
    shared::MailSecurity security = shared::MailSecurity::OpportunisticStartTls;
    bool sendsLogin = false; // the user and password go to the server
};

// A login is given when "-lg" comes with a user or a password.
bool hasLogin(const MailerArgs &args);
SmtpConnection connectionFor(const MailerArgs &args);

// The errors of a sending that required TLS and did not get it: nothing was sent.
inline const QString kServerWithoutTls = QStringLiteral(
    "Le serveur de messagerie n'accepte pas de connexion chiffrée : le mot de passe n'a pas été envoyé.");
inline const QString kCertificateRefused =
    QStringLiteral("Le certificat du serveur de messagerie n'a pas pu être vérifié : le mot de passe n'a "
                   "pas été envoyé.");

// Sends a built message through libcurl's SMTP as connectionFor() decides; login only when the
// command line asks for it. The envelope holds the sender's address and each recipient. An error text in
// French, empty on success. A server that does not answer ends the attempt after the timeouts below rather
// than keeping the engine waiting for ever.
[[nodiscard]] QString sendMessage(const MailerArgs &args, const QByteArray &message);

inline constexpr long kConnectTimeoutSeconds = 30;
inline constexpr long kTransferTimeoutSeconds = 600;

} // namespace sv::mailer
