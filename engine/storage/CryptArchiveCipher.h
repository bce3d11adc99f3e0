#pragma once

#include "ZipOps.h"

namespace sv::engine {

class CryptUi;

// The archive cipher of the suite: the file encryption module's in-place transformation (its
// progress window, its cancellation) and its password dialog in the ZIP wording.
class CryptArchiveCipher final : public ArchiveCipher
{
public:
    explicit CryptArchiveCipher(CryptUi *ui = nullptr) : m_ui(ui) {}

    QString cryptFileInPlace(const QString &path, TDuvarelRec &rec, bool encrypt) override;
    QString cryptFile(const QString &from, const QString &to, TDuvarelRec &rec, bool encrypt) override;
    bool askZipPassword(QString &password) override;

private:
    CryptUi *m_ui = nullptr;
};

} // namespace sv::engine
