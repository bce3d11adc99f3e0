#pragma once

// The loopback SMTP server of the mail tests (smtp_sink.py over Debian's aiosmtpd): started for
// one test, it saves every message it receives as a JSON file in its own folder.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

class SmtpSink
{
public:
    explicit SmtpSink(const QString &script)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), {script, m_dir.path()});
        if (!m_process.waitForStarted(10000))
            return;
        while (m_port == 0 && m_process.waitForReadyRead(15000)) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("PORT "))
                    m_port = line.mid(5).toInt();
            }
        }
    }
    ~SmtpSink()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    int port() const { return m_port; }
    // The messages received so far, in order.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> result;
        const QStringList names =
            QDir(m_dir.path()).entryList({QStringLiteral("msg*.json")}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            QFile file(m_dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                result << QJsonDocument::fromJson(file.readAll()).object();
        }
        return result;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
