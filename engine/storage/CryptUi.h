#pragma once

#include <QString>
#include <memory>

namespace sv::engine {

struct TCopyRun;

// Wordings of the password dialog: what the password protects.
enum PasswordWording : int
{
    PasswordForFiles = 0,
    PasswordForZip = 1,
};

// The progress window of one transformation of a file. The base class shows nothing and always
// answers "go on": without a visible window nobody can ask to stop.
class CryptProgress
{
public:
    virtual ~CryptProgress() = default;
    // Called once per block read with the percentage done; false when the transformation must
    // stop (the window's Annuler was confirmed or the run's cancellation was requested).
    virtual bool report(int percent)
    {
        (void)percent;
        return true;
    }
};

// The windows of the encryption: the password entry at the start of a run, the password
// dialog of restores and archives, and the progress window of a long transformation. The engine
// reaches them only through this interface; the Qt windows (engine/storage/forms) implement it.
// The base class has no screen: it answers every dialog with Annuler and shows no progress. A
// job that asks its password at run start then stops (kPasswordNeedsUser) instead of copying in
// plain: nobody chose the plain copy that a person's Annuler means.
class CryptUi
{
public:
    virtual ~CryptUi() = default;

    // The entry of a new password when a run starts (EncryptOpt/Ask): true with the password
    // typed, false when the user chose not to encrypt.
    virtual bool passwordEntry(QString *password)
    {
        (void)password;
        return false;
    }
    // The password of existing encrypted data: true with the password confirmed; false leaves
    // `password` unchanged.
    virtual bool askPassword(QString *password, int wording)
    {
        (void)password, (void)wording;
        return false;
    }
    // The progress window of a transformation of `fileName` (encrypting or decrypting). It lives
    // until the object is released; `run` (may be null) holds the run's cancellation flag.
    virtual std::unique_ptr<CryptProgress> progressWindow(const QString &fileName, bool encrypt,
                                                          TCopyRun *run)
    {
        (void)fileName, (void)encrypt, (void)run;
        return std::make_unique<CryptProgress>();
    }

    static CryptUi &instance();
    // The object is not owned; nullptr returns to the screenless form.
    static void setInstance(CryptUi *ui);
};

} // namespace sv::engine
