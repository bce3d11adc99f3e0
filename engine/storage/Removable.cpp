/*
 * Checks a job's removable medium before the run and, when the job asks for it, asks the user to
 * insert it until the checks pass or the user cancels. RemovableCheck() loops over three steps: it
 * lets the drive table discover new removable volumes, runs checkOnce() (presence, then volume
 * name, then serial, stopping at the first failure), and asks the question that belongs to that
 * failure. The question and error texts are built inside checkOnce(), so each failure carries the
 * texts for its own drive letter.
 */
#include "Removable.h"

#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "platform/DriveLetters.h"

#include <QDir>
#include <QFileInfo>

namespace sv::engine {

namespace {

const QString kCaption = QStringLiteral("Sarvio");

// A null or blank letter means that check has no drive, so the check is skipped rather than
// counted as failed.
bool usable(QChar letter)
{
    return !letter.isNull() && !letter.isSpace();
}

// Asks for the medium; true for OK.
bool askInsert(EngineUi &ui, const QString &text)
{
    return ui.messageBox(kCaption, text, MsgIcon::Question, MsgButtons::OkCancel) == MsgAnswer::Ok;
}

// One pass over the checks: empty when all pass; else the failure's question and error texts.
struct CheckFailure
{
    bool failed = false;
    bool ask = false;
    QString question;
    QString error;
};

// Only the first failing check is reported. A medium missing from the presence drive hides any
// name or serial mismatch until it is inserted.
CheckFailure checkOnce(const TRemovableOptions &o)
{
    CheckFailure f;
    if (o.presenceCheck && usable(o.presenceLetter) && !DriveReady(QString(o.presenceLetter))) {
        const QString letter(o.presenceLetter);
        f.failed = true;
        f.ask = o.presenceAsk;
        f.question = QStringLiteral("La sauvegarde nécessite l'insertion du média de sauvegarde dans le "
                                    "lecteur \"%1:\".\r\nInsérez-le puis cliquez sur \"OK\".\r\nSinon, "
                                    "cliquez sur \"Annuler\" pour annuler la sauvegarde.")
                         .arg(letter);
        f.error = QStringLiteral("Le disque de sauvegarde n'est pas dans le lecteur \"%1:\".").arg(letter);
        return f;
    }
    const RRmvControlByName &n = o.byName;
    if (n.check && usable(n.letter) && VolumeName(n.letter) != n.name) {
        const QString letter(n.letter);
        f.failed = true;
        f.ask = n.ask;
        f.question = QStringLiteral("La sauvegarde nécessite l'insertion du média de sauvegarde nommé "
                                    "\"%1\" dans le lecteur \"%2:\".\r\nInsérez-le puis cliquez sur "
                                    "\"OK\".\r\nSinon, cliquez sur \"Annuler\" pour annuler la sauvegarde.")
                         .arg(n.name, letter);
        f.error = QStringLiteral("Le disque de sauvegarde \"%1\" n'est pas dans le lecteur \"%2:\".")
                      .arg(n.name, letter);
        return f;
    }
    const RRmvControlBySerial &s = o.bySerial;
    // The serial is compared as decimal text: VolumeSerial() returning 1234 matches only "1234",
    // not "04D2" or "01234". A missing medium gives 0 and so fails against any stored serial other
    // than "0".
    if (s.check && usable(s.letter) && QString::number(VolumeSerial(s.letter)) != s.serial) {
        const QString letter(s.letter);
        f.failed = true;
        f.ask = s.ask;
        f.question = QStringLiteral("La sauvegarde nécessite l'insertion du média de sauvegarde avec le "
                                    "numéro de série \"%1\" dans le lecteur \"%2:\".\r\nInsérez-le puis "
                                    "cliquez sur \"OK\".\r\nSinon, cliquez sur \"Annuler\" pour annuler la "
                                    "sauvegarde.")
                         .arg(s.serial, letter);
        f.error = QStringLiteral("Le disque de sauvegarde avec le numéro de série \"%1\" n'est pas dans le "
                                 "lecteur \"%2:\".")
                      .arg(s.serial, letter);
    }
    // Still not failed when every enabled check passed.
    return f;
}

} // namespace

bool DriveReady(const QString &drive, QString *error)
{
    if (error)
        error->clear();
    const QString name = drive.trimmed();
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("IsDriveReady => Nom de lecteur non renseigné");
        return false;
    }
    const platform::DriveLetters drives;
    // Only the first character is used, so "E", "E:" and "E:\" all name the same drive.
    const QChar letter = name.at(0);
    // An unknown letter gives false with no error text; only an empty name fills `error`.
    if (!drives.driveExists(letter))
        return false;
    const QFileInfo root(drives.folderForLetter(letter));
    // The root must be both readable and executable, that is, listable and enterable, so a mounted
    // medium without permissions counts as not ready.
    return root.isReadable() && root.isExecutable();
}

QString VolumeName(QChar letter)
{
    return platform::DriveLetters().volumeName(letter);
}

quint32 VolumeSerial(QChar letter)
{
    return platform::DriveLetters().volumeSerial(letter);
}

QString RemovableCheck(const TRemovableOptions &options, EngineUi *ui)
{
    EngineUi &windows = ui ? *ui : EngineUi::instance();
    // Leaves the loop only when every check passes, when the failed check does not ask, or when
    // the user answers Cancel. OK repeats every check from the start.
    for (;;) {
        // A medium inserted since the last pass gets its letter now.
        platform::DriveLetters().discoverRemovableVolumes();
        const CheckFailure f = checkOnce(options);
        if (!f.failed)
            return {};
        if (!f.ask || !askInsert(windows, f.question))
            return f.error;
    }
}

QString RemovableMediaPhase::checkMedia(TDuvarelRec &rec)
{
    return RemovableCheck(rec.options.removable, m_ui);
}

} // namespace sv::engine
