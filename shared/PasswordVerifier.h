#pragma once

#include <QString>

namespace sv::shared {

// The password verifier of the strong encryption: an Argon2id digest of the password's UTF-8
// bytes with its own random salt and limits, in the usual "$argon2id$v=19$m=...,t=...,p=1$salt$hash"
// form. It lets a run check a stored password, and a restore the password typed, without keeping
// anything a fast guess could be tested against (as an MD5 digest could).

// A new verifier of `password` (a new salt every time); empty when the password is empty or the
// library cannot work.
QString MakePasswordVerifier(const QString &password);

// True when `verifier` is a verifier of `password`. A verifier asking for more work or memory than
// this suite ever gives one (a hostile restore file) is refused without being computed.
bool PasswordMatchesVerifier(const QString &verifier, const QString &password);

// `verifier` when it already verifies `password`, else a new verifier of it.
QString KeepOrMakePasswordVerifier(const QString &verifier, const QString &password);

} // namespace sv::shared
