#pragma once

#include "shared/JobFile.h"

#include <QString>
#include <functional>

class QPlainTextEdit;
class QWidget;

namespace sv::editor::forms {

// The option dialogs that the wizard and "Paramètres avancés" open. Each works on the job
// record the wizard will save: validating stores into the record, cancelling leaves it as it
// was. A member left empty means that dialog is not available: its button says so with
// TAdvancedOptionsForm::notAvailableText().
struct EditorDialogs
{
    using JobDialog = std::function<bool(QWidget *parent, shared::JobFile &job)>;

    // "Configuration FTP". On "&OK" with a drive letter, `target` receives the drive path of the
    // backup folder (the wizard's new target). True when validated.
    std::function<bool(QWidget *parent, shared::JobFile &job, QString *target)> ftp;
    // The FTP dialog's check as the wizard calls it when it leaves the target page (the dialog
    // not shown); it may show the dialog itself when a field is missing.
    JobDialog checkFtp;
    // "Options LAN".
    JobDialog lan;
    // "Configuration Mail".
    JobDialog mail;
    // "Programme pré-copie" / "Programme post-copie".
    JobDialog programBefore;
    JobDialog programAfter;
    // "Gestion des anciennes versions".
    JobDialog versions;
    // "Filtres": puts the chosen filter's masks, one per line, into the memo at its selection.
    std::function<void(QWidget *parent, QPlainTextEdit *memo)> filters;
    // The serial number reader: the serial of the volume of the drive ("X:\"), as text; false
    // when cancelled or unreadable (the dialog told why).
    std::function<bool(QWidget *parent, const QString &drive, QString *serial)> serial;
};

} // namespace sv::editor::forms
