/*
 * Sends a finished message over SMTP with libcurl's easy interface. connectionFor picks the URL
 * scheme and whether a login is sent. sendMessage builds the envelope from addressOf and
 * recipientList, then streams the message bytes to libcurl through readMessage and an Upload
 * cursor. The CURL handle and the recipient list are freed by their unique_ptr deleters on every
 * return. Errors come back as French text, with two fixed texts for a TLS failure when a login was
 * to be sent.
 */
#include "SmtpSender.h"

#include "MailMessage.h"
#include "MailerArgs.h"

#include <cstring>
#include <curl/curl.h>
#include <memory>

namespace sv::mailer {

namespace {

// A read cursor over the message. data is not owned and must outlive curl_easy_perform.
struct Upload
{
    const QByteArray *data;
    qsizetype offset = 0;
};

// libcurl calls this until it returns 0. Each call copies at most size times count bytes from the
// offset: a 100-byte message with 64 bytes of room goes 64, then 36, then 0.
size_t readMessage(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *upload = static_cast<Upload *>(userdata);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype left = upload->data->size() - upload->offset;
    const qsizetype n = qMin(room, left);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, upload->data->constData() + upload->offset, static_cast<size_t>(n));
    upload->offset += n;
    return static_cast<size_t>(n);
}

struct CurlDeleter
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

bool hasLogin(const MailerArgs &args)
{
    // "-lg" alone, with neither a user nor a password, sends no login.
    return args.login && (!args.user.isEmpty() || !args.password.isEmpty());
}

SmtpConnection connectionFor(const MailerArgs &args)
{
    SmtpConnection c;
    c.sendsLogin = hasLogin(args);
    c.security = shared::mailSecurityFor(args.host, args.port, c.sendsLogin);
    const QString scheme =
        c.security == shared::MailSecurity::ImplicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp");
    QString host = args.host;
    // A bare IPv6 address needs its brackets inside a URL.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    c.url = QStringLiteral("%1://%2:%3").arg(scheme, host).arg(args.port).toUtf8();
    return c;
}

QString sendMessage(const MailerArgs &args, const QByteArray &message)
{
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return QStringLiteral("Impossible d'initialiser l'envoi du message.");

    const SmtpConnection connection = connectionFor(args);
    const QByteArray from = '<' + addressOf(args.from).toUtf8() + '>';
    std::unique_ptr<curl_slist, ListDeleter> recipients;
    curl_slist *list = nullptr;
    // Each recipient enters the envelope as "<address>". If an append fails, the list built so far
    // is freed here, since recipients does not own it yet.
    for (const QString &rcpt : recipientList(args.to)) {
        const QByteArray address = '<' + addressOf(rcpt).toUtf8() + '>';
        curl_slist *grown = curl_slist_append(list, address.constData());
        if (!grown) {
            curl_slist_free_all(list);
            return QStringLiteral("Mémoire insuffisante.");
        }
        list = grown;
    }
    recipients.reset(list);
    // A To value made only of separators, such as ",;", leaves the list empty, and nothing is
    // sent.
    if (!list)
        return QStringLiteral("Aucun destinataire valide.");

    Upload upload{&message};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, connection.url.constData());
    // The host comes from a job file: it names a mail server and nothing else.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Every security mode other than OpportunisticStartTls requires TLS. That mode tries STARTTLS
    // and carries on in the clear when the server refuses it.
    const bool tlsRequired = connection.security != shared::MailSecurity::OpportunisticStartTls;
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (tlsRequired) {
        // libcurl's defaults already check, against the system's certificates; said here so that
        // no later default can turn the check off where a password depends on it.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, list);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    QByteArray user;
    QByteArray password;
    if (connection.sendsLogin) {
        user = args.user.toUtf8();
        password = args.password.toUtf8();
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    const CURLcode result = curl_easy_perform(c);
    // The UTF-8 copy of the password is overwritten as soon as the transfer is over, whatever its
    // result.
    password.fill('\0');
    // The fixed texts cover only a refused STARTTLS or a failed certificate check while a login
    // was to be sent; every other failure falls through to the general message.
    if (result != CURLE_OK && connection.sendsLogin && tlsRequired) {
        if (result == CURLE_USE_SSL_FAILED)
            return kServerWithoutTls;
        if (result == CURLE_PEER_FAILED_VERIFICATION)
            return kCertificateRefused;
    }
    if (result != CURLE_OK) {
        // libcurl's error buffer is preferred for its detail; when it is empty, the generic text
        // for the result code is used.
        const QString detail =
            errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result));
        return QStringLiteral("L'envoi du message par %1:%2 a échoué : %3")
            .arg(args.host)
            .arg(args.port)
            .arg(detail);
    }
    return {};
}

} // namespace sv::mailer
