#pragma once

#include "TestFiles.h"
#include "shared/PasswordVerifier.h"
#include "shared/Scrambler.h"

namespace sv::test {

// The keys of a job that encrypts with a password stored in the job (not asked for): the password
// scrambled with the job's GUID, and its digest.
inline Keys encryptionKeys(const QString &password, const QString &guid)
{
    return {{QStringLiteral("EncryptOpt/Use"), QStringLiteral("1")},
            {QStringLiteral("EncryptOpt/Ask"), QStringLiteral("0")},
            {QStringLiteral("EncryptOpt/Key"), sv::shared::encodeStoredPassword(password, guid)},
            {QStringLiteral("EncryptOpt/Hash"), sv::shared::PasswordDigest(password)}};
}

// The same with the strong method: the password scrambled, and its Argon2id verifier.
inline Keys strongEncryptionKeys(const QString &password, const QString &guid)
{
    return {{QStringLiteral("EncryptOpt/Use"), QStringLiteral("1")},
            {QStringLiteral("EncryptOpt/Ask"), QStringLiteral("0")},
            {QStringLiteral("EncryptOpt/Method"), QStringLiteral("3")},
            {QStringLiteral("EncryptOpt/Key"), sv::shared::encodeStoredPassword(password, guid)},
            {QStringLiteral("EncryptOpt/Verifier"), sv::shared::MakePasswordVerifier(password)}};
}

} // namespace sv::test
