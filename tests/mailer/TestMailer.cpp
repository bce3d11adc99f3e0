#include "SmtpSink.h"
#include "mailer/MailMessage.h"
#include "mailer/MailerArgs.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::mailer;

namespace {

const QString kSinkScript = QStringLiteral(SV_TEST_DATA_DIR "/smtp_sink.py");
const QString kQmsv = QStringLiteral(SV_BIN_DIR "/qmsv");

// Decodes RFC 2047 encoded words the way a mail reader does, to check what qmsv wrote.
QString decodeWords(const QByteArray &header)
{
    QString out;
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    auto it = word.globalMatch(QString::fromLatin1(header));
    while (it.hasNext())
        out += QString::fromUtf8(QByteArray::fromBase64(it.next().captured(1).toLatin1()));
    return out;
}

QByteArray decodeQuotedPrintable(const QByteArray &qp)
{
    QByteArray out;
    for (qsizetype i = 0; i < qp.size(); ++i) {
        if (qp.at(i) == '=' && i + 2 < qp.size() && qp.at(i + 1) == '\r' && qp.at(i + 2) == '\n') {
            i += 2;
        } else if (qp.at(i) == '=' && i + 2 < qp.size()) {
            out += static_cast<char>(qp.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += qp.at(i);
        }
    }
    return out;
}

struct QmsvResult
{
    int exitCode = -1;
    QString errorText;
};

QmsvResult runQmsv(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(kQmsv, args);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class TestMailer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString writeBody(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("body.txt"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return path;
    }

private slots:
    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("fromStdin");

        const QStringList base{QStringLiteral("-__ISSV_"),          QStringLiteral("-h:smtp.example.org"),
                               QStringLiteral("-f:a@example.org"),  QStringLiteral("-t:b@example.org"),
                               QStringLiteral("-pt:587"),           QStringLiteral("-s:Sujet"),
                               QStringLiteral("-ma:Qmail For SV4"), QStringLiteral("-bf:/tmp/x")};
        QTest::newRow("as svkernel builds it")
            << base << QString() << "smtp.example.org" << 587 << QString() << false;
        QTest::newRow("Windows quotes kept in the values")
            << QStringList{QStringLiteral("-h:\"smtp.example.org\""), QStringLiteral("-t:\"b@example.org\""),
                           QStringLiteral("-pt:\"25\""), QStringLiteral("-bf:\"/tmp/x\"")}
            << QString() << "smtp.example.org" << 25 << QString() << false;
        QTest::newRow("password on the command line")
            << base + QStringList{QStringLiteral("-lg"), QStringLiteral("-usr:moi"),
                                  QStringLiteral("-pw:s3cret")}
            << QString() << "smtp.example.org" << 587 << "s3cret" << false;
        QTest::newRow("password on standard input")
            << base + QStringList{QStringLiteral("-lg"), QStringLiteral("-usr:moi"), QStringLiteral("-pw:-")}
            << QString() << "smtp.example.org" << 587 << QString() << true;
        QTest::newRow("unknown switch")
            << base + QStringList{QStringLiteral("-x:1")} << "Argument inconnu : \"-x:1\"." << QString() << 0
            << QString() << false;
        QTest::newRow("no body file") << base.mid(0, 7) << "Aucun fichier de message n'est indiqué (-bf:)."
                                      << QString() << 0 << QString() << false;
        QTest::newRow("port out of range")
            << base + QStringList{QStringLiteral("-pt:70000")} << "Port SMTP invalide : \"70000\"."
            << QString() << 0 << QString() << false;
    }

    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        MailerArgs parsed;
        QCOMPARE(parseArguments(args, &parsed), error);
        if (!error.isEmpty())
            return;
        QTEST(parsed.host, "host");
        QTEST(parsed.port, "port");
        QTEST(parsed.password, "password");
        QTEST(parsed.passwordFromStdin, "fromStdin");
    }

    void subjectEncoding_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::newRow("plain ASCII") << QStringLiteral("[Sarvio] Rapport de copie");
        QTest::newRow("accents") << QStringLiteral("[Sarvio] Rapport de copie du 10 mars — réussi");
        QTest::newRow("long, with characters outside the BMP")
            << QStringLiteral("Sauvegarde des données de l'été 🌞🌞🌞, ").repeated(6) + QStringLiteral("fin");
    }

    void subjectEncoding()
    {
        QFETCH(QString, subject);
        const QByteArray header = encodeHeaderText(subject);
        bool ascii = true;
        for (const QChar c : subject)
            ascii = ascii && c.unicode() < 0x7F;
        if (ascii) {
            QCOMPARE(header, subject.toLatin1());
            return;
        }
        for (const QByteArray &line : header.split('\n')) {
            const QByteArray word = line.trimmed();
            QVERIFY2(word.size() <= 75, word.constData());
            QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        }
        QCOMPARE(decodeWords(header), subject);
    }

    void headerValuesCannotAddHeaders()
    {
        MailerArgs args;
        args.from = QStringLiteral("a@example.org\r\nBcc: victim@example.org");
        args.to = QStringLiteral("b@example.org");
        args.subject = QStringLiteral("Sujet\r\nBcc: victim@example.org");
        const QByteArray message = buildMessage(args, QStringLiteral("x"), QDateTime::currentDateTime());
        const QByteArray headers = message.left(message.indexOf("\r\n\r\n"));
        for (const QByteArray &line : headers.split('\n'))
            QVERIFY2(!line.startsWith("Bcc:"), headers.constData());
    }

    void quotedPrintableKeepsTheText()
    {
        const QByteArray text =
            QStringLiteral("Première ligne avec = et un blanc final \r\n%1\r\n.\r\nfin\r\n")
                .arg(QStringLiteral("é").repeated(200))
                .toUtf8();
        const QByteArray qp = quotedPrintable(text);
        for (const QByteArray &line : qp.split('\n'))
            QVERIFY(line.size() <= 77); // 76 and the "\r"
        QCOMPARE(decodeQuotedPrintable(qp), text);
    }

    void bodyFileInWindowsCodePage()
    {
        QCOMPARE(decodeBody(QByteArray("r\xe9sum\xe9 \x80 5")), QStringLiteral("résumé € 5"));
        QCOMPARE(decodeBody(QStringLiteral("résumé").toUtf8()), QStringLiteral("résumé"));
    }

    // qmsv against a real SMTP server on loopback: envelope, headers and the body as written.
    void sendsToRealServer()
    {
        SmtpSink sink(kSinkScript);
        QVERIFY2(sink.port() > 0, "the loopback SMTP server did not start");
        const QString body =
            QStringLiteral("Rapport de copie Sarvio\r\nGénéré le dimanche 10 mars 2024\r\n%1\r\n.\r\n")
                .arg(QStringLiteral("x").repeated(1200));
        const QmsvResult result =
            runQmsv({QStringLiteral("-__ISSV_"), QStringLiteral("-h:127.0.0.1"),
                     QStringLiteral("-f:Sarvio <sauvegarde@example.org>"),
                     QStringLiteral("-t:admin@example.org; chef@example.org"),
                     QStringLiteral("-pt:%1").arg(sink.port()), QStringLiteral("-s:[Sarvio] Rapport réussi"),
                     QStringLiteral("-ma:Qmail For SV4"), QStringLiteral("-lg"), QStringLiteral("-usr:moi"),
                     QStringLiteral("-pw:-"), QStringLiteral("-bf:") + writeBody(body.toUtf8())},
                    "mot de passe secret\n");
        QVERIFY2(result.exitCode == 0, qUtf8Printable(result.errorText));
        const QList<QJsonObject> messages = sink.messages();
        QCOMPARE(messages.size(), 1);
        const QJsonObject m = messages.first();
        QCOMPARE(m.value("mail_from").toString(), QStringLiteral("sauvegarde@example.org"));
        QCOMPARE(m.value("rcpt_tos").toArray().size(), 2);
        QCOMPARE(m.value("rcpt_tos").toArray().at(1).toString(), QStringLiteral("chef@example.org"));
        QCOMPARE(m.value("subject").toString(), QStringLiteral("[Sarvio] Rapport réussi"));
        QVERIFY(m.value("raw_subject").toString().startsWith(QStringLiteral("=?UTF-8?B?")));
        QCOMPARE(m.value("charset").toString(), QStringLiteral("utf-8"));
        QCOMPARE(m.value("content_type").toString(), QStringLiteral("text/plain"));
        QCOMPARE(m.value("mime_version").toString(), QStringLiteral("1.0"));
        QVERIFY(m.value("message_id").toString().endsWith(QStringLiteral("@example.org>")));
        QVERIFY(!m.value("date").toString().isEmpty());
        QCOMPARE(m.value("x_mailer").toString(), QStringLiteral("Qmail For SV4"));
        QCOMPARE(m.value("login").toString(), QStringLiteral("moi"));
        QCOMPARE(m.value("password").toString(), QStringLiteral("mot de passe secret"));
        QString received = m.value("body").toString();
        received.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QString expected = body;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(received, expected);
    }

    void failureHasCodeAndMessage()
    {
        int port = 0;
        {
            SmtpSink sink(kSinkScript); // a port that was free a moment ago and is closed now
            port = sink.port();
        }
        QVERIFY(port > 0);
        const QmsvResult refused =
            runQmsv({QStringLiteral("-h:127.0.0.1"), QStringLiteral("-f:a@example.org"),
                     QStringLiteral("-t:b@example.org"), QStringLiteral("-pt:%1").arg(port),
                     QStringLiteral("-bf:") + writeBody("x")});
        QCOMPARE(refused.exitCode, 3);
        QVERIFY(refused.errorText.contains(QStringLiteral("a échoué")));

        const QmsvResult noBody =
            runQmsv({QStringLiteral("-h:127.0.0.1"), QStringLiteral("-t:b@example.org"),
                     QStringLiteral("-bf:") + m_dir.filePath(QStringLiteral("absent.txt"))});
        QCOMPARE(noBody.exitCode, 2);
        QVERIFY(noBody.errorText.contains(QStringLiteral("absent.txt")));
    }
};

QTEST_GUILESS_MAIN(TestMailer)
#include "TestMailer.moc"
