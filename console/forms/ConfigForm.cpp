/*
 * Builds the configuration view: a toolbar of four actions above a scrolling column of groups for
 * general preferences, link colours, proxy, WebDrive and further dialogs. loadPrefs fills the
 * controls from stored settings. Each group's apply button writes only that group's values, and
 * the general one also emits explorersRebuildRequested. ColorPicker offers sixteen listed colours
 * plus one extra entry that holds any other colour. Writes made by applyPrefs are first reported
 * to an optional static observer, and the colour chooser has a static hook of its own. Wheel
 * events over the view and its viewport are gathered into whole notches before scrolling.
 */
#include "console/forms/ConfigForm.h"

#include "console/ColorText.h"
#include "console/forms/AdvConfigForm.h"
#include "console/forms/ConfigDialogParts.h"
#include "console/forms/CriticalConfigForm.h"
#include "console/forms/WebDriveConfForm.h"
#include "platform/Process.h"
#include "shared/AutomationClient.h"
#include "shared/FastReg.h"
#include "shared/Scrambler.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <array>

namespace sv::console::forms {

using shared::BoolSetting;
using shared::MessageBox;
using shared::readSetting;
using shared::writeSetting;
namespace Setting = shared::Setting;

namespace {

// Function-local static: one observer shared by every TConfigForm, empty until setWriteObserver
// sets it.
TConfigForm::WriteObserver &writeObserver()
{
    static TConfigForm::WriteObserver observer;
    return observer;
}

// Reports a setting's name before the caller writes it; without an observer it does nothing.
void tell(const QString &name)
{
    if (writeObserver())
        writeObserver()(name);
}

// The name goes to the observer before the value is written, so an observer sees each write just
// before it happens.
void writeBool(const BoolSetting &setting, bool value)
{
    tell(QLatin1String(setting.name));
    writeSetting(setting, value);
}

// Restores the cursor when the work is done, whichever way it ends.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that one setOverrideCursor is matched by exactly one restore.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The box is created without a parent; adding it to the grid, which is installed on a widget,
// makes that widget its parent.
QCheckBox *addBox(QGridLayout *grid, int row, int column, const QString &text, const char *name)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    grid->addWidget(box, row, column);
    return box;
}

QPushButton *applyButton(QWidget *parent, const QString &text, const char *name)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The named colours of the list, in the order the list shows them.
struct ListedColor
{
    const char *label;
    QRgb rgb;
};
// List order is the combo's item order, index 0 to 15; setColor matches a colour against these
// entries by RGB value.
constexpr std::array<ListedColor, 16> kListedColors{{
    {"Noir", 0x000000},
    {"Bordeaux", 0x800000},
    {"Vert", 0x008000},
    {"Olive", 0x808000},
    {"Bleu marine", 0x000080},
    {"Violet", 0x800080},
    {"Sarcelle", 0x008080},
    {"Gris", 0x808080},
    {"Argent", 0xC0C0C0},
    {"Rouge", 0xFF0000},
    {"Vert clair", 0x00FF00},
    {"Jaune", 0xFFFF00},
    {"Bleu", 0x0000FF},
    {"Fuchsia", 0xFF00FF},
    {"Cyan", 0x00FFFF},
    {"Blanc", 0xFFFFFF},
}};

// The 16×12 pixmap is filled with the colour, then outlined in black along its outer pixels, from
// column 0 to 15 and row 0 to 11.
QIcon swatch(const QColor &color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

// Shared by every picker and empty until setChooserHook; when set, chooseOther asks it instead of
// opening QColorDialog.
ColorPicker::ChooserHook &chooserHook()
{
    static ColorPicker::ChooserHook hook;
    return hook;
}

// Text of the extra entry: setColor finds that entry by this text and skips it when matching
// listed colours.
const QString kOtherColorLabel = QStringLiteral("Autre couleur");

} // namespace

// --- colour picker ------------------------------------------------------------------------------

ColorPicker::ColorPicker(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    m_combo = new QComboBox(this);
    // Child names derive from the picker's name, e.g. clrFolderLinks gives clrFolderLinksList and
    // clrFolderLinksOther.
    m_combo->setObjectName(objectName + QStringLiteral("List"));
    for (const ListedColor &listed : kListedColors) {
        const QColor color = QColor::fromRgb(listed.rgb);
        // Each item keeps its QColor as item data, which color() reads back from the current item.
        m_combo->addItem(swatch(color), QString::fromUtf8(listed.label), color);
    }
    m_other = new QPushButton(QStringLiteral("&Autres..."), this);
    m_other->setObjectName(objectName + QStringLiteral("Other"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_combo, 1);
    row->addWidget(m_other);
    connect(m_other, &QPushButton::clicked, this, &ColorPicker::chooseOther);
}

QColor ColorPicker::color() const
{
    // After setColor with an unlisted colour the current item is the extra entry, so this returns
    // the colour stored on it.
    return m_combo->currentData().value<QColor>();
}

void ColorPicker::setColor(const QColor &color)
{
    // Listed entries win: a colour equal by RGB to one of the sixteen selects that entry and
    // leaves the extra entry as it was; rgb() is opaque, so alpha takes no part.
    for (int i = 0; i < m_combo->count(); ++i) {
        if (m_combo->itemText(i) != kOtherColorLabel &&
            m_combo->itemData(i).value<QColor>().rgb() == color.rgb()) {
            m_combo->setCurrentIndex(i);
            return;
        }
    }
    // Any other colour takes the last entry, kept for the colour shown.
    int other = m_combo->findText(kOtherColorLabel);
    // The extra entry is added on the first unlisted colour only; later ones reuse it, so the list
    // holds at most seventeen items.
    if (other < 0) {
        m_combo->addItem(kOtherColorLabel);
        other = m_combo->count() - 1;
    }
    // Storing the colour on the entry is what lets color() return it, together with a swatch
    // matching it.
    m_combo->setItemData(other, color);
    m_combo->setItemIcon(other, swatch(color));
    m_combo->setCurrentIndex(other);
}

void ColorPicker::setChooserHook(ChooserHook hook)
{
    chooserHook() = std::move(hook);
}

void ColorPicker::chooseOther()
{
    // The current colour seeds the chooser; a cancelled QColorDialog returns an invalid colour,
    // which leaves the picker unchanged.
    const QColor chosen = chooserHook() ? chooserHook()(color())
                                        : QColorDialog::getColor(color(), this, QStringLiteral("Couleur"));
    if (chosen.isValid())
        setColor(chosen);
}

// --- view ---------------------------------------------------------------------------------------

void TConfigForm::setWriteObserver(WriteObserver observer)
{
    // The observer is one static, so this replaces it for every form, including those already
    // built.
    writeObserver() = std::move(observer);
}

TConfigForm::TConfigForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TConfigForm"));
    setWindowTitle(QStringLiteral("Configurer"));

    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("Configurer"), this);
    header->setObjectName(QStringLiteral("lblHeader"));
    QFont headerFont = header->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.6);
    header->setFont(headerFont);
    layout->addWidget(header);
    layout->addWidget(buildToolBar());

    // The content widget starts without a parent; setWidget hands it to the scroll area.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pnlOptions"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(buildPreferences());
    contentLayout->addWidget(buildColors());
    contentLayout->addWidget(buildProxy());
    contentLayout->addWidget(buildWebDrive());
    contentLayout->addWidget(buildOthers());
    contentLayout->addStretch();

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrOptions"));
    // The content follows the viewport's size instead of keeping its own.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(content);
    // One notch scrolls one text line plus 4 pixels; with a 16-pixel line height, for example,
    // scrollByWheel moves 20 pixels per notch.
    m_scroll->verticalScrollBar()->setSingleStep(fontMetrics().height() + 4);
    // Wheel events on the viewport go to eventFilter, so they take the same notch counting as
    // wheels over the rest of the view instead of QScrollArea's own scrolling.
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll, 1);
}

TConfigForm::~TConfigForm() = default;

QWidget *TConfigForm::buildToolBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbConfig"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));

    // Each entry pairs a label, a tooltip and status hint, a theme icon name, a style fallback, an
    // object name and the slot its action triggers.
    const struct
    {
        QString text;
        QString hint;
        const char *icon;
        QStyle::StandardPixmap fallback;
        const char *name;
        void (TConfigForm::*slot)();
    } tools[] = {
        {QStringLiteral("Support Technique"),
         QStringLiteral("Support|Affiche la page Internet de support technique Sarvio"),
         "internet-web-browser", QStyle::SP_DriveNetIcon, "acSupport", &TConfigForm::openSupport},
        {QStringLiteral("Aide"), QStringLiteral("Aide|Affiche le fichier d'aide"), "help-contents",
         QStyle::SP_DialogHelpButton, "acHelp", &TConfigForm::openHelp},
        {QStringLiteral("A propos"), QStringLiteral("A propos|Affiche des informations diverses sur Sarvio"),
         "help-about", QStyle::SP_MessageBoxInformation, "acAbout", &TConfigForm::openAbout},
        {QStringLiteral("Exporter Prefs."),
         QStringLiteral("Exporter|Exporte les préférences dans un fichier"), "document-save-as",
         QStyle::SP_DialogSaveButton, "acExport", &TConfigForm::exportPrefs},
    };
    for (const auto &tool : tools) {
        // The support page is the suite's own: its icon stands in where the theme has none.
        const QIcon fallback = tool.slot == &TConfigForm::openSupport ? shared::ApplicationIcon()
                                                                      : style()->standardIcon(tool.fallback);
        // The theme icon is used where the desktop theme has one; otherwise the fallback chosen
        // above.
        auto *action = new QAction(QIcon::fromTheme(QLatin1String(tool.icon), fallback), tool.text, bar);
        action->setObjectName(QLatin1String(tool.name));
        // The hint is split at '|': "Aide|Affiche le fichier d'aide" gives tooltip "Aide" and
        // status tip "Affiche le fichier d'aide". Without a '|', indexOf gives -1, and both
        // left(-1) and mid(0) return the whole text.
        const int cut = tool.hint.indexOf(QLatin1Char('|'));
        action->setToolTip(tool.hint.left(cut));
        action->setStatusTip(tool.hint.mid(cut + 1));
        // Hovering passes the action's status tip out through statusText with a first argument of
        // 0.
        connect(action, &QAction::hovered, this,
                [this, action] { Q_EMIT statusText(0, action->statusTip()); });
        // The member-function pointer from the table connects each action to its own slot.
        connect(action, &QAction::triggered, this, tool.slot);
        bar->addAction(action);
    }
    return bar;
}

QWidget *TConfigForm::buildPreferences()
{
    auto *group = new QGroupBox(QStringLiteral("Préférences générales"));
    group->setObjectName(QStringLiteral("grpPreferences"));
    auto *grid = new QGridLayout(group);
    // Column 0 holds rows 0 to 6 and column 1 rows 0 to 5; the hidden owner row is 7 and the apply
    // button row 8.
    m_warnOnCC =
        addBox(grid, 0, 0, QStringLiteral("Confirmation pour quitter le créateur de copies"), "cbWarnOnCC");
    m_showIcons = addBox(grid, 1, 0, QStringLiteral("Afficher les icônes lors de la copie"), "cbShowIcons");
    m_schActive = addBox(grid, 2, 0, QStringLiteral("Activer le planificateur"), "cbSchActive");
    m_showBalloons =
        addBox(grid, 3, 0, QStringLiteral("Afficher les notifications (Windows XP)"), "cbShowBalloons");
    m_checkSources =
        addBox(grid, 4, 0, QStringLiteral("Toujours contrôler l'existence des répertoires sources"),
               "cbCheckSources");
    m_startWithSession =
        addBox(grid, 5, 0, QStringLiteral("Lancer Sarvio au démarrage"), "cbStartWithSession");
    m_showCloseDialog =
        addBox(grid, 6, 0, QStringLiteral("Confirmation pour quitter le module d'accès rapide"),
               "cbShowCloseDialog");
    m_showStartPoints = addBox(grid, 0, 1, QStringLiteral("Au démarrage, afficher les points de départs"),
                               "cbShowStartPoints");
    m_useSound = addBox(grid, 1, 1, QStringLiteral("Jouer des sons"), "cbUseSound");
    m_hotLinks = addBox(grid, 2, 1, QStringLiteral("Liens réagissant au survol"), "cbHotLinks");
    m_maximize = addBox(grid, 3, 1, QStringLiteral("Maximiser au démarrage"), "cbMaximize");
    m_warnOnDeleteReport = addBox(grid, 4, 1, QStringLiteral("Avertissement à la suppression d'un rapport"),
                                  "cbWarnOnDeleteReport");
    m_autoShowWarn =
        addBox(grid, 5, 1, QStringLiteral("Basculer sur les avertissements en cas d'erreurs de copie"),
               "cbAutoShowWarn");

    // Kept hidden: the value is still read and written with the others.
    auto *ownerLabel = new QLabel(QStringLiteral("Propriétaire par défaut pour les copies :"), group);
    ownerLabel->setObjectName(QStringLiteral("lblDefaultOwner"));
    m_defaultOwner = new QLineEdit(group);
    m_defaultOwner->setObjectName(QStringLiteral("edtDefaultOwner"));
    ownerLabel->setBuddy(m_defaultOwner);
    ownerLabel->hide();
    m_defaultOwner->hide();
    grid->addWidget(ownerLabel, 7, 0);
    grid->addWidget(m_defaultOwner, 7, 1);

    auto *apply = applyButton(group, QStringLiteral("&Appliquer"), "btnApplyPrefs");
    grid->addWidget(apply, 8, 1, Qt::AlignRight);
    // Equal stretch keeps the two columns of boxes the same width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Apply goes through applyGeneral rather than applyPrefs, so the rebuild signal follows each
    // write.
    connect(apply, &QPushButton::clicked, this, &TConfigForm::applyGeneral);
    return group;
}

QWidget *TConfigForm::buildColors()
{
    auto *group = new QGroupBox(QStringLiteral("Gestionnaire de copies"));
    group->setObjectName(QStringLiteral("grpColors"));
    auto *grid = new QGridLayout(group);
    m_folderColor = new ColorPicker(QStringLiteral("clrFolderLinks"), group);
    m_actionColor = new ColorPicker(QStringLiteral("clrActionLinks"), group);
    auto *folderLabel = new QLabel(QStringLiteral("Couleur des liens de dossier : "), group);
    // Buddies point at the inner combo, the widget inside the picker that holds the selection.
    folderLabel->setBuddy(m_folderColor->combo());
    auto *actionLabel = new QLabel(QStringLiteral("Couleur des liens d'actions : "), group);
    actionLabel->setBuddy(m_actionColor->combo());
    grid->addWidget(folderLabel, 0, 0);
    grid->addWidget(m_folderColor, 0, 1);
    grid->addWidget(actionLabel, 1, 0);
    grid->addWidget(m_actionColor, 1, 1);
    auto *apply = applyButton(group, QStringLiteral("A&ppliquer"), "btnApplyColors");
    grid->addWidget(apply, 2, 1, Qt::AlignRight);
    // Column 2 stays empty and takes the spare width, so labels and pickers keep their natural
    // size.
    grid->setColumnStretch(2, 1);
    // Colours are written only by this button, apart from the general preferences.
    connect(apply, &QPushButton::clicked, this, &TConfigForm::applyColors);
    return group;
}

QWidget *TConfigForm::buildProxy()
{
    auto *group = new QGroupBox(QStringLiteral("Proxy"));
    group->setObjectName(QStringLiteral("grpProxy"));
    auto *grid = new QGridLayout(group);
    auto *explain =
        new QLabel(QStringLiteral("Sarvio se met à jour et télécharge des informations depuis Internet. "
                                  "Pour que les fonctionnalités Internet puissent fonctionner derrière "
                                  "un serveur proxy, entrez les paramètres de connexion ci-dessous :"),
                   group);
    explain->setObjectName(QStringLiteral("lblProxyExplain"));
    explain->setWordWrap(true);
    // Spanning four columns lets the explanation run across both label and field pairs.
    grid->addWidget(explain, 0, 0, 1, 4);

    m_useProxy = new QCheckBox(QStringLiteral("Utiliser un proxy"), group);
    m_useProxy->setObjectName(QStringLiteral("cbUseProxy"));
    grid->addWidget(m_useProxy, 1, 0, 1, 4);

    // Each field puts a label at column and its edit at column + 1, with the edit as the label's
    // buddy.
    const auto field = [group, grid](int row, int column, const QString &label, const char *name) {
        auto *edit = new QLineEdit(group);
        edit->setObjectName(QLatin1String(name));
        auto *text = new QLabel(label, group);
        text->setBuddy(edit);
        grid->addWidget(text, row, column);
        grid->addWidget(edit, row, column + 1);
        return edit;
    };
    m_proxyAddr = field(2, 0, QStringLiteral("Adresse :"), "edtProxyAddr");
    m_proxyPort = field(2, 2, QStringLiteral("Port :"), "edtProxyPort");
    m_proxyUser = field(3, 0, QStringLiteral("Utilisateur :"), "edtProxyUser");
    m_proxyPassword = field(3, 2, QStringLiteral("Mot de passe :"), "edtProxyPassword");
    m_proxyPassword->setEchoMode(QLineEdit::Password);
    // Digits only: letters, blanks and signs are refused as they are typed or pasted.
    m_proxyPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_proxyPort));
    // The pattern also accepts an empty text, which applyProxy refuses only while the proxy is in
    // use.
    m_proxyPort->setMaximumWidth(90);

    m_basicAuth = new QCheckBox(QStringLiteral("Authentification BASIC"), group);
    m_basicAuth->setObjectName(QStringLiteral("cbBasicAuth"));
    grid->addWidget(m_basicAuth, 4, 0, 1, 4);

    auto *apply = applyButton(group, QStringLiteral("Appli&quer"), "btnApplyProxy");
    grid->addWidget(apply, 5, 3, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // Toggling the box enables or disables the fields at once; the direct call below sets them for
    // the box's initial unchecked state.
    connect(m_useProxy, &QCheckBox::toggled, this, &TConfigForm::updateProxyEnabled);
    connect(apply, &QPushButton::clicked, this, &TConfigForm::applyProxy);
    updateProxyEnabled();
    return group;
}

QWidget *TConfigForm::buildWebDrive()
{
    auto *group = new QGroupBox(QStringLiteral("Compatibilité WebDrive"));
    group->setObjectName(QStringLiteral("grpWebDrive"));
    auto *layout = new QVBoxLayout(group);
    auto *text =
        new QLabel(QStringLiteral("Sarvio peut sauvegarder des données sur des comptes FTP avec WebDrive. "
                                  "Pour cela, certains paramètres doivent être impérativement renseignés. "
                                  "Cliquez ci-dessous pour effectuer les modifications :"),
                   group);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *row = new QHBoxLayout;
    auto *about = new QPushButton(QStringLiteral("A propos de WebDrive"), group);
    about->setObjectName(QStringLiteral("btnAboutWebDrive"));
    auto *edit = new QPushButton(QStringLiteral("Editer paramètres"), group);
    edit->setObjectName(QStringLiteral("btnEditWebDrive"));
    row->addStretch();
    row->addWidget(about);
    row->addWidget(edit);
    layout->addLayout(row);
    // The suite's own page says which WebDrive program works with it (the suite's replacement
    // included), so both this button and "Support Technique" open it.
    connect(about, &QPushButton::clicked, this, &TConfigForm::openSupport);
    // The dialog lives on the stack and exec blocks until it closes, so it does not outlive the
    // click.
    connect(edit, &QPushButton::clicked, this, [this] {
        TWebDriveConfForm dialog(this);
        dialog.exec();
    });
    return group;
}

QWidget *TConfigForm::buildOthers()
{
    auto *group = new QGroupBox(QStringLiteral("Paramètres supplémentaires"));
    group->setObjectName(QStringLiteral("grpOthers"));
    auto *row = new QHBoxLayout(group);
    auto *critical = new QPushButton(QStringLiteral("Groupe de sauvegarde critique..."), group);
    critical->setObjectName(QStringLiteral("btnCriticalGroup"));
    auto *advanced = new QPushButton(QStringLiteral("Paramètres avancés..."), group);
    advanced->setObjectName(QStringLiteral("btnAdvanced"));
    row->addStretch();
    row->addWidget(critical);
    row->addWidget(advanced);
    // Each click builds a new modal dialog on the stack; this view keeps nothing from a previous
    // opening.
    connect(critical, &QPushButton::clicked, this, [this] {
        TCriticalConfigForm dialog(this);
        dialog.exec();
    });
    connect(advanced, &QPushButton::clicked, this, [this] {
        TAdvConfigForm dialog(this);
        dialog.exec();
    });
    return group;
}

// --- preferences --------------------------------------------------------------------------------

void TConfigForm::loadPrefs()
{
    m_warnOnCC->setChecked(readSetting(Setting::ShowWarnDlgOnCC));
    m_showIcons->setChecked(readSetting(Setting::ShowIcons));
    m_schActive->setChecked(readSetting(Setting::SchActive));
    // The stored value masks balloons, so the box shows its opposite; applyPrefs inverts it again
    // when writing.
    m_showBalloons->setChecked(!readSetting(Setting::MaskBalloons));
    m_checkSources->setChecked(readSetting(Setting::CheckSources));
    // This box reflects the tray's logon registration rather than a setting, and applyPrefs writes
    // it back the same way.
    m_startWithSession->setChecked(shared::IsTrayRegisteredAtLogon());
    m_showCloseDialog->setChecked(readSetting(Setting::ShowCloseDialog));
    m_showStartPoints->setChecked(readSetting(Setting::ShowStartPoints));
    m_useSound->setChecked(readSetting(Setting::UseSound));
    m_hotLinks->setChecked(readSetting(Setting::HotLinks));
    m_maximize->setChecked(readSetting(Setting::MaximizeOnStartup));
    m_warnOnDeleteReport->setChecked(readSetting(Setting::WarnOnDeleteReport));
    m_autoShowWarn->setChecked(readSetting(Setting::AutoShowWarn));
    m_defaultOwner->setText(readSetting(Setting::DefaultOnwer));

    // The fallback passed with the stored text is the setting's own default text read by
    // colorFromText, with blue here and dark grey for action links as the innermost value.
    m_folderColor->setColor(colorFromText(readSetting(Setting::LinkFldColor),
                                          colorFromText(QLatin1String(Setting::LinkFldColor.def), Qt::blue)));
    m_actionColor->setColor(
        colorFromText(readSetting(Setting::LinkActColor),
                      colorFromText(QLatin1String(Setting::LinkActColor.def), Qt::darkGray)));

    m_useProxy->setChecked(readSetting(Setting::UseProxy));
    m_proxyAddr->setText(readSetting(Setting::ProxyAddr));
    m_proxyPort->setText(readSetting(Setting::PPort));
    m_proxyUser->setText(readSetting(Setting::PUserName));
    // The password has its own read function, and applyProxy writes it back through
    // writeProxyPassword.
    m_proxyPassword->setText(shared::readProxyPassword());
    m_basicAuth->setChecked(readSetting(Setting::PUseBasicAuth));
    // Needed because setChecked emits toggled only when the state changes, which would leave the
    // fields as they were.
    updateProxyEnabled();
}

void TConfigForm::applyPrefs()
{
    // Each call reports the name before writing, so an observer sees the settings in this order.
    writeBool(Setting::ShowWarnDlgOnCC, m_warnOnCC->isChecked());
    writeBool(Setting::ShowIcons, m_showIcons->isChecked());
    writeBool(Setting::SchActive, m_schActive->isChecked());
    writeBool(Setting::MaskBalloons, !m_showBalloons->isChecked());
    writeBool(Setting::CheckSources, m_checkSources->isChecked());
    // The Run value and the desktop's autostart launcher move together.
    tell(shared::kTrayRunValue);
    shared::RegisterTrayAtLogon(m_startWithSession->isChecked());
    writeBool(Setting::ShowCloseDialog, m_showCloseDialog->isChecked());
    // The owner is text, so it is reported and written directly instead of through writeBool.
    tell(QLatin1String(Setting::DefaultOnwer.name));
    writeSetting(Setting::DefaultOnwer, m_defaultOwner->text());
    writeBool(Setting::ShowStartPoints, m_showStartPoints->isChecked());
    writeBool(Setting::UseSound, m_useSound->isChecked());
    writeBool(Setting::HotLinks, m_hotLinks->isChecked());
    writeBool(Setting::MaximizeOnStartup, m_maximize->isChecked());
    writeBool(Setting::WarnOnDeleteReport, m_warnOnDeleteReport->isChecked());
    writeBool(Setting::AutoShowWarn, m_autoShowWarn->isChecked());
}

void TConfigForm::applyGeneral()
{
    applyPrefs();
    // Emitted after every apply, even when no box changed.
    Q_EMIT explorersRebuildRequested();
}

void TConfigForm::applyColors()
{
    // Writes the text form of whichever colour each picker holds, listed or from the extra entry.
    writeSetting(Setting::LinkFldColor, colorToText(m_folderColor->color()));
    writeSetting(Setting::LinkActColor, colorToText(m_actionColor->color()));
}

void TConfigForm::updateProxyEnabled()
{
    const bool on = m_useProxy->isChecked();
    // The use-proxy box itself stays enabled so it can switch the rest back on.
    for (QWidget *field : {static_cast<QWidget *>(m_proxyAddr), static_cast<QWidget *>(m_proxyPort),
                           static_cast<QWidget *>(m_proxyUser), static_cast<QWidget *>(m_proxyPassword),
                           static_cast<QWidget *>(m_basicAuth)})
        field->setEnabled(on);
}

void TConfigForm::applyProxy()
{
    // The destructor restores the cursor on each return, including after a refusal message.
    WaitCursor wait;
    // Port and address are required only while the proxy is in use; the port is checked first, so
    // with both empty only the port message appears.
    if (m_useProxy->isChecked()) {
        if (m_proxyPort->text().trimmed().isEmpty()) {
            // Returning here writes no proxy setting; nothing is stored until both checks pass.
            MessageBox::information(this, QStringLiteral("La valeur \"port\" doit être renseignée."));
            return;
        }
        if (m_proxyAddr->text().trimmed().isEmpty()) {
            MessageBox::information(this, QStringLiteral("La valeur \"serveur\" doit être renseignée."));
            return;
        }
    }
    writeSetting(Setting::UseProxy, m_useProxy->isChecked());
    writeSetting(Setting::ProxyAddr, m_proxyAddr->text());
    writeSetting(Setting::PUserName, m_proxyUser->text());
    shared::writeProxyPassword(m_proxyPassword->text());
    const QString port = m_proxyPort->text();
    // A port that IsAllDigits rejects is replaced by the setting's default text instead of being
    // stored as typed.
    writeSetting(Setting::PPort, shared::IsAllDigits(port) ? port : QString::fromUtf8(Setting::PPort.def));
    writeSetting(Setting::PUseBasicAuth, m_basicAuth->isChecked());
}

// --- tool bar -----------------------------------------------------------------------------------

void TConfigForm::openSupport()
{
    // The page address comes from the WebSiteAddress setting and is handed to the desktop's
    // opener.
    platform::openWithDesktop(readSetting(Setting::WebSiteAddress));
}

void TConfigForm::openHelp()
{
    shared::ShowHelp(this);
}

void TConfigForm::openAbout()
{
    QString error;
    // ShowAbout reports failure through its return value, and the text it puts in error is shown.
    if (!shared::ShowAbout(&error))
        MessageBox::critical(this, error);
}

void TConfigForm::exportPrefs()
{
    // The save dialog starts in the documents folder and adds .reg to a name without a suffix; an
    // empty result means the user cancelled.
    const QString file =
        chooseConfigFile(this, FileDialogMode::Save, QStringLiteral("Sarvio"), shared::GetMyDocuments(),
                         QStringLiteral("Paramètres du registre (*.reg)"), QStringLiteral("reg"));
    if (file.isEmpty())
        return;
    // An export that did not happen must not pass for done: the engine's reason is shown.
    QString error;
    // The chosen file is the only argument to the engine's ExportConfig call, and no result is
    // asked for.
    if (!shared::CallEngine(QStringLiteral("ExportConfig"), {file}, nullptr, &error,
                            shared::kEngineQueryTimeout, true))
        MessageBox::critical(this, error);
}

// --- mouse wheel --------------------------------------------------------------------------------

void TConfigForm::scrollByWheel(int angleDelta)
{
    // 120 is one notch of a wheel; finer steps add up until they make one.
    m_wheelRest += angleDelta;
    // Integer division truncates toward zero, so partial steps of either sign stay in m_wheelRest:
    // 60 then 90 gives 150, one notch with 30 left; -60 alone gives no notch and -60 left.
    const int notches = m_wheelRest / 120;
    m_wheelRest -= notches * 120;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // A positive delta, the wheel turned away from the user, lowers the value and moves the view
    // up; setValue keeps the value within the bar's range.
    bar->setValue(bar->value() - notches * bar->singleStep());
}

void TConfigForm::wheelEvent(QWheelEvent *event)
{
    scrollByWheel(event->angleDelta().y());
    // Accepting stops the event from going on to a parent widget.
    event->accept();
}

bool TConfigForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only wheel events on the viewport are taken; returning true keeps QScrollArea from scrolling
    // them a second time.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        scrollByWheel(static_cast<QWheelEvent *>(event)->angleDelta().y());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sv::console::forms
