/*
 * Holds the texts as inline constants, so every program that includes this header shares the same
 * values without a separate definition. Texts with "%1" or "%2" are templates that callers fill in
 * with QString::arg. The choice names of methods, modes and end actions are also reached by index
 * through functions that build a list in declaration order and return an empty text when the index
 * is out of range. The "caption|patterns" filters are stored in that form and converted for Qt
 * file dialogs by toDialogFilter.
 */
#pragma once

#include <QString>
#include <QStringList>

// The French texts that the shared library and the file formats show or store. Texts keep the
// "\r\n" line breaks they were written with; message boxes turn them into "\n" (see
// widgets/MessageBox.h).
namespace sv::shared::Txt {

// The name is also written out in full inside HelpNotFound and the filter texts, so changing this
// constant leaves those texts as they are.
inline const QString ProductName = QStringLiteral("Sarvio");

// Shared procedures.
inline const QString InputListNotEmpty = QStringLiteral("Liste d'entrée non vide ...");
inline const QString ConfigTypeMismatch =
    QStringLiteral("Impossible de lire le fichier de configuration car il contient des \r\n"
                   "données autres que celles attendues en entrée.");
inline const QString HelpNotFound =
    QStringLiteral("L'aide d'Sarvio est introuvable. Tentez de réinstaller \r\n"
                   "Sarvio pour résoudre le problème.");
// A bare file name with no folder, so the caller has to put a folder such as the help folder in
// front of it.
inline const QString HelpFileName = QStringLiteral("help.pdf");

// Sizes.
inline const QString SizeZero = QStringLiteral("0 Octets");
// The %1 of these size texts receives a number that is already formatted, so the decimal separator
// in "1,5 Mo" comes from QLocale() and not from these texts.
inline const QString SizeBytes = QStringLiteral("%1 Oct.");
inline const QString SizeKilo = QStringLiteral("%1 Ko");
inline const QString SizeMega = QStringLiteral("%1 Mo");
inline const QString SizeGiga = QStringLiteral("%1 Go");

// Relative times and durations.
inline const QString RightNow = QStringLiteral("Tout de suite");
// MinutesAgo and HoursAgo take a count in %1, while the three "à %1" texts that follow take a time
// of day.
inline const QString MinutesAgo = QStringLiteral("Il y a %1 minutes");
inline const QString HoursAgo = QStringLiteral("Il y a %1 heures");
inline const QString TodayAt = QStringLiteral("Aujourd'hui, à %1");
inline const QString YesterdayAt = QStringLiteral("Hier, à %1");
inline const QString TwoDaysAgoAt = QStringLiteral("Il y a deux jours, à %1");
inline const QString DurationUnderASecond = QStringLiteral("Durée de la sauvegarde : moins d'une seconde.");
// In DurationMinutesSeconds, %1 takes whole minutes and %2 the remaining seconds: a backup of 100
// seconds reads "1 minutes et 40 secondes".
inline const QString DurationSeconds = QStringLiteral("Durée de la sauvegarde : %1 secondes");
inline const QString DurationMinutesSeconds =
    QStringLiteral("Durée de la sauvegarde : %1 minutes et %2 secondes");

// Captions of the settings (configuration views of the console, tray and editor).
inline const QString SchedulerActive = QStringLiteral("Activer le planificateur");
inline const QString ShowNotifications = QStringLiteral("Afficher les notifications (Windows XP)");
inline const QString ShowIconsDuringCopy = QStringLiteral("Afficher les icônes lors de la copie");
inline const QString ConfirmQuitTray = QStringLiteral("Confirmation pour quitter le module d'accès rapide");
inline const QString DontShowAgain = QStringLiteral("Ne plus afficher ce message");
inline const QString ConfirmQuitEditor = QStringLiteral("Confirmation pour quitter le créateur de copies");
inline const QString QuitEditorQuestion = QStringLiteral("Quitter le créateur de copie ?");
inline const QString AlwaysCheckSources =
    QStringLiteral("Toujours contrôler l'existence des répertoires sources");
inline const QString ShowStartPointsAtStart = QStringLiteral("Au démarrage, afficher les points de départs");
inline const QString SwitchToWarnings =
    QStringLiteral("Basculer sur les avertissements en cas d'erreurs de copie");
inline const QString PlaySounds = QStringLiteral("Jouer des sons");
inline const QString HoverLinks = QStringLiteral("Liens réagissant au survol");
inline const QString MaximizeAtStart = QStringLiteral("Maximiser au démarrage");
inline const QString WarnOnReportDelete = QStringLiteral("Avertissement à la suppression d'un rapport");
inline const QString ExpandLive = QStringLiteral("Développer en temps réel");
inline const QString LoadFileIcons = QStringLiteral("Charger les icônes des fichiers");
inline const QString LoadTypeDescriptions = QStringLiteral("Charger les descriptifs des types");
inline const QString UseProxyCaption = QStringLiteral("Utiliser un proxy");
inline const QString BasicAuthCaption = QStringLiteral("Authentification BASIC");

// Job files.
inline const QString JobFileFilter = QStringLiteral("Copies Sarvio 4 (*.sv4)|*.sv4|Tous (*.*)|*.*");
inline const QString LastRunAt = QStringLiteral("Dernier lancement : %1");
// The order of these three matters: methodNames() lists them as declared, so methodName(0) is
// Standard, 1 is Miroir, 2 is Synchronisation and 3 is empty.
inline const QString MethodStandard = QStringLiteral("Standard");
inline const QString MethodMirror = QStringLiteral("Miroir");
inline const QString MethodSync = QStringLiteral("Synchronisation");
// In the same way, modeName takes 0 for all files, 1 for by date and 2 for by content.
inline const QString ModeAllFiles = QStringLiteral("Copier tous les fichiers");
inline const QString ModeByDate = QStringLiteral("Sauvegarde différentielle par date");
inline const QString ModeByContent = QStringLiteral("Sauvegarde différentielle par contenu");
inline const QString RecursiveNone = QStringLiteral("Ne pas copier les répertoires et sous répertoires.");
inline const QString RecursiveNonEmpty =
    QStringLiteral("Copier les répertoires et sous-répertoires non-vides.");

// Group, link and list files.
inline const QString GroupFileFilter =
    QStringLiteral("Groupe de copie Sarvio 4 (*.sg4)|*.sg4|Tous (*.*)|*.*");
inline const QString LaunchModeCaption = QStringLiteral("Mode de lancement");
inline const QString LaunchWithoutMessage = QStringLiteral("Lancer les copies sans message avant copie");
inline const QString LaunchWithWindow = QStringLiteral("Afficher une fenêtre avant de lancer les copies");
inline const QString AlwaysShowGroupWindow = QStringLiteral("Toujours afficher cette fenêtre pour ce groupe");
// endActionName indexes these six from 0 (EndNothing) to 5 (EndHibernate); -1 or 6 gives an empty
// text.
inline const QString EndNothing = QStringLiteral("Ne rien faire");
inline const QString EndShutdown = QStringLiteral("Eteindre l'ordinateur");
inline const QString EndRestart = QStringLiteral("Redémarrer l'ordinateur");
inline const QString EndLogOff = QStringLiteral("Déconnecter l'utilisateur activé");
inline const QString EndStandby = QStringLiteral("Mettre en veille");
inline const QString EndHibernate = QStringLiteral("Mettre en veille prolongée");
inline const QString GroupOnLaunch = QStringLiteral("Groupe planifié au démarrage");
inline const QString GroupOnClose = QStringLiteral("Groupe planifié à l'extinction");
inline const QString SelectLinkTarget = QStringLiteral("Sélectionnez cible...");
// Like the other filters, this is pairs of caption and patterns joined by "|". toDialogFilter
// keeps a caption that already has parentheses, so this one becomes "Fichiers Sarvio (*.*)". A
// caption without parentheses gets its patterns appended, with ";" turned into spaces:
// "Images|*.png;*.jpg" gives "Images (*.png *.jpg)".
inline const QString LinkTargetFilter = QStringLiteral("Fichiers Sarvio (*.*)|*.*");

// Mail and FTP profiles.
inline const QString ProfileFilter = QStringLiteral("Configuration Sarvio (*.svc)|*.svc");
// The extension without a dot, unlike the "*.svc" pattern in ProfileFilter.
inline const QString ProfileExtension = QStringLiteral("svc");
inline const QString MailProfileSave = QStringLiteral("Sauv. Profil");
inline const QString MailProfileLoad = QStringLiteral("Chrg. Profil");
inline const QString FtpProfileSave = QStringLiteral("Sauver conf.");
inline const QString FtpProfileLoad = QStringLiteral("Charger conf.");

// Names of the indexed choices; an index out of range gives an empty text.
QString methodName(int method);
QString modeName(int mode);
QString endActionName(int action);
// Each call builds a new list in the fixed order that the name functions index. Inserting a text
// in the middle shifts the index of every text after it.
QStringList methodNames();
QStringList modeNames();
QStringList endActionNames();

// "Copies Sarvio 4 (*.sv4)|*.sv4|Tous (*.*)|*.*" -> "Copies Sarvio 4 (*.sv4);;Tous (*.*)", the
// form of the file dialogs.
QString toDialogFilter(const QString &pipeFilter);

} // namespace sv::shared::Txt
