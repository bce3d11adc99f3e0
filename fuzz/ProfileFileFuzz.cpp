// The mail and FTP profile readers.
#include "FuzzCommon.h"
#include "shared/ProfileFile.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.pro"));
    // Both the mail and the FTP profile readers get the same file, so each meets the other's
    // layout as well as random bytes.
    sv::shared::MailProfile mail;
    (void)sv::shared::readMailProfile(path, &mail);
    sv::shared::FtpProfile ftp;
    (void)sv::shared::readFtpProfile(path, &ftp);
    return 0;
}
