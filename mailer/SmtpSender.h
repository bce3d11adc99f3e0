#pragma once

#include <QByteArray>
#include <QString>

namespace sv::mailer {

struct MailerArgs;

// Sends a built message through libcurl's SMTP: "smtps://" on port 465, else "smtp://" with
// STARTTLS whenever the server offers it; login only when the command line asks for it. The
// envelope holds the sender's address and each recipient. An error text in French, empty on
// success. A server that does not answer ends the attempt after the timeouts below rather than
// keeping the engine waiting for ever.
[[nodiscard]] QString sendMessage(const MailerArgs &args, const QByteArray &message);

inline constexpr long kConnectTimeoutSeconds = 30;
inline constexpr long kTransferTimeoutSeconds = 600;

} // namespace sv::mailer
