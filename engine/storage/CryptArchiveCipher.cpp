/*
 * Adapts the file encryption module to the archive cipher interface: each call forwards to
 * CryptFileInPlace, CryptFileTo or AskPassword with the stored ui, returning the error text, empty
 * on success.
 */
#include "CryptArchiveCipher.h"

#include "Crypt.h"

namespace sv::engine {

QString CryptArchiveCipher::cryptFileInPlace(const QString &path, TDuvarelRec &rec, bool encrypt)
{
    QString error;
    // writeBack is true, so the file itself is rewritten.
    CryptFileInPlace(path, rec, encrypt, true, &error, m_ui);
    return error;
}

QString CryptArchiveCipher::cryptFile(const QString &from, const QString &to, TDuvarelRec &rec, bool encrypt)
{
    QString error;
    CryptFileTo(from, to, rec, encrypt, &error, m_ui);
    return error;
}

bool CryptArchiveCipher::askZipPassword(QString &password)
{
    // Wording 1: "L'archive ZIP est protégée par un mot de passe."
    return AskPassword(password, 1, m_ui);
}

} // namespace sv::engine
