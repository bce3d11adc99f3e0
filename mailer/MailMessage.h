#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sv::mailer {

struct MailerArgs;

// The message qmsv sends: RFC 5322 headers (Date, Message-ID, From, To, Subject, MIME-Version,
// Content-Type, Content-Transfer-Encoding, X-Mailer) and a UTF-8 text body in quoted-printable,
// so that report lines longer than SMTP's line limit and accented letters travel intact. Header
// values lose their line breaks: a value can never add a header of its own.

// The address inside "<...>" when there is one, else the trimmed text.
QString addressOf(const QString &mailbox);
// The recipients, split at "," and ";", blanks and empty items dropped.
QStringList recipientList(const QString &to);
// A header value: as it is when it is printable ASCII, else RFC 2047 encoded words
// ("=?UTF-8?B?...?="), each at most 75 characters, folded onto continuation lines.
QByteArray encodeHeaderText(const QString &text);
// Quoted-printable (RFC 2045) of UTF-8 text; line breaks become "\r\n", lines longer than 76
// characters get soft breaks.
QByteArray quotedPrintable(const QByteArray &utf8);
// The text of a body file: UTF-8 when it is well-formed, else the Windows code page 1252.
QString decodeBody(const QByteArray &bytes);
// The whole message.
QByteArray buildMessage(const MailerArgs &args, const QString &body, const QDateTime &now);

} // namespace sv::mailer
