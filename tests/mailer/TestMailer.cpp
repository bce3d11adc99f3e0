/*
 * Tests the qmsv mailer in two ways. Argument parsing, header encoding, quoted-printable bodies,
 * body decoding and the choice of connection security are called directly in the mailer library.
 * Real sendings run the qmsv binary as a child process, either against SmtpSink or against a
 * driver script inside a new network namespace. The helpers in the anonymous namespace undo qmsv's
 * encodings so that the results can be compared with the input text. All body files go through
 * writeBody into one temporary folder shared by the whole test object.
 */
#include "SmtpSink.h"
#include "mailer/MailMessage.h"
#include "mailer/MailerArgs.h"
#include "mailer/SmtpSender.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::mailer;

namespace {

// These paths are fixed at build time by string-literal concatenation with SV_TEST_DATA_DIR and
// SV_BIN_DIR.
const QString kSinkScript = QStringLiteral(SV_TEST_DATA_DIR "/smtp_sink.py");
const QString kQmsv = QStringLiteral(SV_BIN_DIR "/qmsv");
const QString kNetnsDriver = QStringLiteral(SV_TEST_DATA_DIR "/netns_send.py");

// Decodes RFC 2047 encoded words the way a mail reader does, to check what qmsv wrote.
QString decodeWords(const QByteArray &header)
{
    // Only the base64 payloads of UTF-8 encoded words are kept, and the folding whitespace and
    // line breaks between words are dropped. Each word is decoded to UTF-8 on its own, so the
    // comparison in subjectEncoding also requires that no UTF-8 sequence be split across two
    // words.
    QString out;
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    auto it = word.globalMatch(QString::fromLatin1(header));
    while (it.hasNext())
        out += QString::fromUtf8(QByteArray::fromBase64(it.next().captured(1).toLatin1()));
    return out;
}

// Undoes quotedPrintable for the round-trip test. "=\r\n" is a soft break and vanishes, and "=3D"
// becomes "=". A '=' among the last two bytes is copied as it stands, and a non-hex pair yields a
// zero byte because toInt fails.
QByteArray decodeQuotedPrintable(const QByteArray &qp)
{
    QByteArray out;
    for (qsizetype i = 0; i < qp.size(); ++i) {
        // The soft break is tested first, so "=\r\n" is never read as the hex pair "\r\n".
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

// A default-constructed result (exit code -1, no text) is what runQmsv returns when qmsv fails to
// start or times out.
struct QmsvResult
{
    int exitCode = -1;
    QString errorText;
};

// Runs qmsv with up to 60 seconds to finish, and kills it on timeout. Only standard error is kept,
// because the tests read qmsv's messages from there.
QmsvResult runQmsv(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(kQmsv, args);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    // Closing standard input gives qmsv an end of input after the password, even when no input is
    // passed.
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
    // Shared by every test of the object, and writeBody always uses the same name, so each call
    // replaces the previous body.
    QTemporaryDir m_dir;

    // The path is returned even if the file could not be opened, and qmsv then fails on the
    // missing or empty file.
    QString writeBody(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("body.txt"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return path;
    }

private slots:
    // Each row gives the argument list and the expected error text, which is empty when parsing
    // must succeed. The remaining columns matter only on success, because arguments() stops after
    // the error check.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("fromStdin");

        // Every switch has the form -name:value. base.mid(0, 7) keeps everything but "-bf:", which
        // gives the "no body file" row.
        const QStringList base{QStringLiteral("-__ISSV_"),          QStringLiteral("-h:smtp.example.org"),
                               QStringLiteral("-f:a@example.org"),  QStringLiteral("-t:b@example.org"),
                               QStringLiteral("-pt:587"),           QStringLiteral("-s:Sujet"),
                               QStringLiteral("-ma:Qmail For SV4"), QStringLiteral("-bf:/tmp/x")};
        QTest::newRow("as svkernel builds it")
            << base << QString() << "smtp.example.org" << 587 << QString() << false;
        // The quotes around values must be stripped, so "\"25\"" parses to port 25. This row has
        // no -f, -s or -ma and must still parse.
        QTest::newRow("Windows quotes kept in the values")
            << QStringList{QStringLiteral("-h:\"smtp.example.org\""), QStringLiteral("-t:\"b@example.org\""),
                           QStringLiteral("-pt:\"25\""), QStringLiteral("-bf:\"/tmp/x\"")}
            << QString() << "smtp.example.org" << 25 << QString() << false;
        QTest::newRow("password on the command line")
            << base + QStringList{QStringLiteral("-lg"), QStringLiteral("-usr:moi"),
                                  QStringLiteral("-pw:s3cret")}
            << QString() << "smtp.example.org" << 587 << "s3cret" << false;
        // "-pw:-" leaves the password empty and only sets passwordFromStdin, so the password
        // itself is read later.
        QTest::newRow("password on standard input")
            << base + QStringList{QStringLiteral("-lg"), QStringLiteral("-usr:moi"), QStringLiteral("-pw:-")}
            << QString() << "smtp.example.org" << 587 << QString() << true;
        QTest::newRow("unknown switch")
            << base + QStringList{QStringLiteral("-x:1")} << "Argument inconnu : \"-x:1\"." << QString() << 0
            << QString() << false;
        QTest::newRow("no body file") << base.mid(0, 7) << "Aucun fichier de message n'est indiqué (-bf:)."
                                      << QString() << 0 << QString() << false;
        // 70000 lies above the largest TCP port, 65535, and is rejected with the value quoted in
        // the message.
        QTest::newRow("port out of range")
            << base + QStringList{QStringLiteral("-pt:70000")} << "Port SMTP invalide : \"70000\"."
            << QString() << 0 << QString() << false;
    }

    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        MailerArgs parsed;
        // parseArguments reports failure only through the returned text, which is empty when
        // parsing succeeds.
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
        // Repeated six times, the subject needs several encoded words. Each character outside the
        // BMP is a surrogate pair in QString and four bytes in UTF-8.
        QTest::newRow("long, with characters outside the BMP")
            << QStringLiteral("Sauvegarde des données de l'été 🌞🌞🌞, ").repeated(6) + QStringLiteral("fin");
    }

    void subjectEncoding()
    {
        QFETCH(QString, subject);
        const QByteArray header = encodeHeaderText(subject);
        // Code points below 0x7F count as ASCII, so DEL also forces encoding. An ASCII subject
        // must come back byte for byte.
        bool ascii = true;
        for (const QChar c : subject)
            ascii = ascii && c.unicode() < 0x7F;
        if (ascii) {
            QCOMPARE(header, subject.toLatin1());
            return;
        }
        // Splitting at '\n' and trimming removes the CR and the folding whitespace. Each folded
        // line must then be exactly one encoded word of at most 75 characters.
        for (const QByteArray &line : header.split('\n')) {
            const QByteArray word = line.trimmed();
            QVERIFY2(word.size() <= 75, word.constData());
            QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        }
        QCOMPARE(decodeWords(header), subject);
    }

    // A CR LF inside From or Subject must not start a header of its own. The header block is the
    // text before the first empty line.
    void headerValuesCannotAddHeaders()
    {
        MailerArgs args;
        args.from = QStringLiteral("a@example.org\r\nBcc: victim@example.org");
        args.to = QStringLiteral("b@example.org");
        args.subject = QStringLiteral("Sujet\r\nBcc: victim@example.org");
        const QByteArray message = buildMessage(args, QStringLiteral("x"), QDateTime::currentDateTime());
        const QByteArray headers = message.left(message.indexOf("\r\n\r\n"));
        // After splitting at '\n', an injected header would start its line with "Bcc:".
        for (const QByteArray &line : headers.split('\n'))
            QVERIFY2(!line.startsWith("Bcc:"), headers.constData());
    }

    void quotedPrintableKeepsTheText()
    {
        // The text holds a '=' that must be escaped, a blank before CR LF, 200 two-byte characters
        // that force soft breaks, and a line holding only ".".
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
        // Bytes that are not valid UTF-8 are decoded as the Windows code page, while valid UTF-8
        // is kept unchanged.
        QCOMPARE(decodeBody(QByteArray("r\xe9sum\xe9 \x80 5")), QStringLiteral("résumé € 5"));
        QCOMPARE(decodeBody(QStringLiteral("résumé").toUtf8()), QStringLiteral("résumé"));
    }

    // qmsv against a real SMTP server on loopback: envelope, headers and the body as written.
    void sendsToRealServer()
    {
        // A port of 0 means the sink never printed its "PORT" line within the wait.
        SmtpSink sink(kSinkScript);
        QVERIFY2(sink.port() > 0, "the loopback SMTP server did not start");
        // The body has a 1200-character line, above SMTP's 998-character limit, and a line holding
        // only ".", which SMTP would otherwise read as the end of data. The body must still arrive
        // unchanged.
        const QString body =
            QStringLiteral("Rapport de copie Sarvio\r\nGénéré le dimanche 10 mars 2024\r\n%1\r\n.\r\n")
                .arg(QStringLiteral("x").repeated(1200));
        // The From value carries a display name, while the envelope sender must be the bare
        // address. The two recipients are separated by "; ", and the password arrives on standard
        // input with a trailing newline that must not reach the server.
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
        // The Message-ID must end in the sender's domain.
        QVERIFY(m.value("message_id").toString().endsWith(QStringLiteral("@example.org>")));
        QVERIFY(!m.value("date").toString().isEmpty());
        QCOMPARE(m.value("x_mailer").toString(), QStringLiteral("Qmail For SV4"));
        QCOMPARE(m.value("login").toString(), QStringLiteral("moi"));
        QCOMPARE(m.value("password").toString(), QStringLiteral("mot de passe secret"));
        // Line endings are reduced to '\n' on both sides, so that only the text itself is
        // compared.
        QString received = m.value("body").toString();
        received.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QString expected = body;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(received, expected);
    }

    // Which security a sending uses: TLS is required whenever a login goes to a server that is
    // not on this machine, however the host is written.
    void connectionChoice_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("sendsLogin");

        // The enum values are stored as int because the data column is declared as int.
        const int required = int(sv::shared::MailSecurity::RequiredStartTls);
        const int opportunistic = int(sv::shared::MailSecurity::OpportunisticStartTls);
        const int implicit = int(sv::shared::MailSecurity::ImplicitTls);
        // With a login, any host that is not loopback requires STARTTLS, including names that
        // merely start with loopback text. Every loopback form (all of 127/8, localhost in any
        // case, ::1 with or without brackets, IPv4-mapped loopback) is opportunistic. IPv6 hosts
        // are bracketed in the URL.
        QTest::newRow("login, server by name") << "smtp.example.org" << 587 << true << "moi" << required
                                               << "smtp://smtp.example.org:587" << true;
        QTest::newRow("login, server by address")
            << "192.0.2.7" << 25 << true << "moi" << required << "smtp://192.0.2.7:25" << true;
        QTest::newRow("login, name that starts like loopback")
            << "127.0.0.1.example.org" << 25 << true << "moi" << required << "smtp://127.0.0.1.example.org:25"
            << true;
        QTest::newRow("login, name under localhost") << "localhost.example.org" << 25 << true << "moi"
                                                     << required << "smtp://localhost.example.org:25" << true;
        QTest::newRow("login, IPv6 elsewhere")
            << "2001:db8::1" << 25 << true << "moi" << required << "smtp://[2001:db8::1]:25" << true;
        QTest::newRow("login, IPv4 mapped elsewhere")
            << "::ffff:10.0.0.1" << 25 << true << "moi" << required << "smtp://[::ffff:10.0.0.1]:25" << true;
        QTest::newRow("login, 127.0.0.1")
            << "127.0.0.1" << 2525 << true << "moi" << opportunistic << "smtp://127.0.0.1:2525" << true;
        QTest::newRow("login, 127.3.2.1")
            << "127.3.2.1" << 25 << true << "moi" << opportunistic << "smtp://127.3.2.1:25" << true;
        QTest::newRow("login, localhost")
            << "LocalHost" << 25 << true << "moi" << opportunistic << "smtp://LocalHost:25" << true;
        QTest::newRow("login, ::1") << "::1" << 25 << true << "moi" << opportunistic << "smtp://[::1]:25"
                                    << true;
        QTest::newRow("login, [::1]")
            << "[::1]" << 25 << true << "moi" << opportunistic << "smtp://[::1]:25" << true;
        QTest::newRow("login, IPv4 mapped loopback")
            << "::ffff:127.0.0.1" << 25 << true << "moi" << opportunistic << "smtp://[::ffff:127.0.0.1]:25"
            << true;
        QTest::newRow("no login, server elsewhere") << "smtp.example.org" << 25 << false << QString()
                                                    << opportunistic << "smtp://smtp.example.org:25" << false;
        // A login switch without a user sends no login, so TLS is not required.
        QTest::newRow("login switch without user or password")
            << "smtp.example.org" << 25 << true << QString() << opportunistic << "smtp://smtp.example.org:25"
            << false;
        // Port 465 always means implicit TLS and an smtps URL, even on loopback.
        QTest::newRow("port 465 with login") << "smtp.example.org" << 465 << true << "moi" << implicit
                                             << "smtps://smtp.example.org:465" << true;
        QTest::newRow("port 465 on loopback")
            << "127.0.0.1" << 465 << true << "moi" << implicit << "smtps://127.0.0.1:465" << true;
    }

    void connectionChoice()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, login);
        QFETCH(QString, user);
        MailerArgs args;
        args.host = host;
        args.port = port;
        args.login = login;
        args.user = user;
        const SmtpConnection c = connectionFor(args);
        QTEST(int(c.security), "security");
        QTEST(QString::fromUtf8(c.url), "url");
        QTEST(c.sendsLogin, "sendsLogin");
        // The description of the chosen security must be non-empty for every row.
        QVERIFY(!sv::shared::mailSecurityText(host, port, c.sendsLogin).isEmpty());
    }

    // qmsv against a real server that offers no STARTTLS, on an ordinary interface's address of a
    // network namespace made for the test, and on that namespace's loopback address. The server
    // records every byte it receives: the password must not be among them unless the server is
    // on this machine.
    void passwordNeverSentInClear_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("login");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("messages");
        QTest::addColumn<bool>("passwordSent");

        // With a login and a remote server, qmsv must exit with 3, and neither a message nor the
        // password may reach the server. Without a login the message goes through in plain text,
        // and on loopback the login is sent.
        QTest::newRow("login, server elsewhere: refused, nothing sent")
            << "10.77.0.1" << true << 3 << 0 << false;
        QTest::newRow("no login, server elsewhere: sent in plain") << "10.77.0.1" << false << 0 << 1 << false;
        QTest::newRow("login, loopback server: sent") << "127.0.0.1" << true << 0 << 1 << true;
    }

    void passwordNeverSentInClear()
    {
        QFETCH(QString, address);
        QFETCH(bool, login);
        // Without unshare no network namespace can be made, so the test is skipped.
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            QSKIP("unshare is missing: the choice of security is tested by connectionChoice only");
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QByteArray password = "Tr\xc3\xa8s-secret 42";
        // With -r and -n, unshare runs the driver as a mapped root in a new user and network
        // namespace. The qmsv command line follows the driver's own arguments.
        QStringList args{QStringLiteral("-rn"),
                         QStringLiteral("/usr/bin/python3"),
                         kNetnsDriver,
                         address,
                         out.path(),
                         kQmsv,
                         QStringLiteral("-__ISSV_"),
                         QStringLiteral("-h:") + address,
                         QStringLiteral("-f:a@example.org"),
                         QStringLiteral("-t:b@example.org"),
                         QStringLiteral("-pt:{PORT}"),
                         QStringLiteral("-bf:") + writeBody("Rapport")};
        if (login)
            args << QStringLiteral("-lg") << QStringLiteral("-usr:moi") << QStringLiteral("-pw:-");

        QProcess process;
        process.start(unshare, args);
        QVERIFY(process.waitForStarted(10000));
        // The password is written even when there is no login, because qmsv then never reads it.
        process.write(password + '\n');
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        // An exit code of 100, or an error from unshare itself, is taken as a sign that namespaces
        // are unavailable, and the test is skipped rather than failed.
        if (process.exitCode() == 100 || errors.startsWith(QStringLiteral("unshare:")))
            QSKIP(qPrintable(QStringLiteral("no network namespace here (%1): the choice of security is "
                                            "tested by connectionChoice only")
                                 .arg(errors.trimmed())));
        QTEST(process.exitCode(), "exitCode");
        // A refusal must name its reason in the kServerWithoutTls text.
        if (process.exitCode() != 0)
            QVERIFY2(errors.contains(kServerWithoutTls), qUtf8Printable(errors));

        QFile trafficFile(out.filePath(QStringLiteral("traffic.bin")));
        QVERIFY(trafficFile.open(QIODevice::ReadOnly));
        const QByteArray traffic = trafficFile.readAll();
        QFile messagesFile(out.filePath(QStringLiteral("messages")));
        QVERIFY(messagesFile.open(QIODevice::ReadOnly));
        QTEST(messagesFile.readAll().trimmed().toInt(), "messages");

        // The password as it may travel: raw, in AUTH LOGIN, in AUTH PLAIN.
        const bool sent = traffic.contains(password) || traffic.contains(password.toBase64()) ||
                          traffic.contains(QByteArray(QByteArray("\0moi\0", 5) + password).toBase64());
        QTEST(sent, "passwordSent");
        // When the password was not sent, no AUTH command may appear in the traffic at all.
        if (!sent)
            QVERIFY2(!traffic.contains("AUTH"), traffic.constData());
    }

    // A closed port must give exit code 3 and a failure message. A missing body file must give
    // exit code 2, with the file named in the error text.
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

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMailer)
#include "TestMailer.moc"
