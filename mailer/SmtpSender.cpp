#include "SmtpSender.h"

#include "MailMessage.h"
#include "MailerArgs.h"

#include <cstring>
#include <curl/curl.h>
#include <memory>

namespace sv::mailer {

namespace {

struct Upload
{
    const QByteArray *data;
    qsizetype offset = 0;
};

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

QString sendMessage(const MailerArgs &args, const QByteArray &message)
{
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return QStringLiteral("Impossible d'initialiser l'envoi du message.");

    const QString scheme = args.port == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp");
    const QByteArray url = QStringLiteral("%1://%2:%3").arg(scheme, args.host).arg(args.port).toUtf8();
    const QByteArray from = '<' + addressOf(args.from).toUtf8() + '>';
    std::unique_ptr<curl_slist, ListDeleter> recipients;
    curl_slist *list = nullptr;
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
    if (!list)
        return QStringLiteral("Aucun destinataire valide.");

    Upload upload{&message};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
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
    if (args.login) {
        user = args.user.toUtf8();
        password = args.password.toUtf8();
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    const CURLcode result = curl_easy_perform(c);
    password.fill('\0');
    if (result != CURLE_OK) {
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
