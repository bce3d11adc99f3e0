/*
 * Implements the lazily built panel. The constructor only sets the frame, height and tooltip,
 * while ensureBuilt reads the file's summary, creates six labels and fills them. After that, each
 * resize runs layoutChildren, which places the labels, and then fitTexts, which cuts the texts to
 * a character capacity derived from the width and ends in renderLinks. renderLinks writes the two
 * link lines as HTML whose "a:n" and "f:n" hrefs are decoded back into the action and folder
 * signals. Presses on the frame and, through the event filter, on every label share one press,
 * move and release path that emits pressed, sinks the frame and may start a drag carrying the file
 * path.
 */
#include "console/forms/SvPanel.h"

#include "platform/FileNames.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>

namespace sv::console::forms {

// The drag payload under this type is the file path in UTF-8.
const QString TSvPanel::kMimeType = QStringLiteral("application/x-sarvio-copy-file");

namespace {

// Texts start right of the 32-pixel icon placed at x 6.
constexpr int kTextLeft = 50;

QString colorCss(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

// Only the visible text is HTML-escaped. The href goes in as is, so it must stay a fixed "a:n" or
// "f:n" form.
QString link(const QString &href, const QString &text, const QColor &color, bool underline)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:%3\">%4</a>")
        .arg(href, colorCss(color), underline ? QStringLiteral("underline") : QStringLiteral("none"),
             text.toHtmlEscaped());
}

} // namespace

// Each colour is read from its setting, with the setting's declared default and then a fixed Qt
// colour passed as fallbacks. The hot colours are derived by lightening and are not stored.
PanelLinkStyle PanelLinkStyle::fromSettings()
{
    PanelLinkStyle s;
    s.folder = ColorFromText(shared::readSetting(shared::Setting::LinkFldColor),
                             ColorFromText(QLatin1String(shared::Setting::LinkFldColor.def), Qt::blue));
    s.action = ColorFromText(shared::readSetting(shared::Setting::LinkActColor),
                             ColorFromText(QLatin1String(shared::Setting::LinkActColor.def), Qt::darkBlue));
    s.folderHot = LightenColor(s.folder);
    s.actionHot = LightenColor(s.action);
    s.underlineOnHover = shared::readSetting(shared::Setting::HotLinks);
    return s;
}

TSvPanel::TSvPanel(const QString &file, int flavour, const PanelLinkStyle &style, QWidget *parent)
    : QFrame(parent), m_file(file), m_flavour(flavour), m_style(style)
{
    setFixedHeight(kHeight);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setToolTip(platform::displayFileName(file));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

TSvPanel::~TSvPanel() = default;

QString TSvPanel::file() const
{
    return m_file;
}

bool TSvPanel::isBuilt() const
{
    return m_built;
}

const PanelSummary &TSvPanel::summary() const
{
    return m_summary;
}

QString TSvPanel::lastRunCaption(const QString &storedLastRun, const QDateTime &now)
{
    // A blank or whitespace-only stored value gives an empty caption, which keeps the last-run
    // label hidden.
    if (storedLastRun.trimmed().isEmpty())
        return QString();
    return QStringLiteral("Dernier lancement : %1").arg(shared::FormatRelativeTime(storedLastRun, now));
}

void TSvPanel::ensureBuilt()
{
    if (m_built)
        return;
    // The flag is set before layoutChildren and fitTexts run at the end, because both return at
    // once while it is false.
    m_built = true;
    m_summary = ReadPanelSummary(m_file);
    // Groups never get a caption, so their last-run label stays hidden.
    if (!m_summary.isGroup)
        m_lastRunCaption = lastRunCaption(m_summary.lastRun);

    m_icon = new QLabel(this);
    // A group gets the folder icon, a job in flavour 1 (restore) the reload icon, and any other
    // job the save icon.
    QStyle::StandardPixmap pixmap = QStyle::SP_DialogSaveButton;
    if (m_summary.isGroup)
        pixmap = QStyle::SP_DirIcon;
    else if (m_flavour == 1)
        pixmap = QStyle::SP_BrowserReload;
    m_icon->setPixmap(style()->standardIcon(pixmap).pixmap(32, 32));

    m_title = new QLabel(this);
    QFont bold = font();
    bold.setBold(true);
    m_title->setFont(bold);
    // Texts read from the file are shown as plain text, so HTML in a title or description is not
    // interpreted. The link lines are rich text and escape their parts instead.
    m_title->setTextFormat(Qt::PlainText);
    m_lastRun = new QLabel(this);
    m_lastRun->setTextFormat(Qt::PlainText);
    m_lastRun->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_description = new QLabel(this);
    m_description->setTextFormat(Qt::PlainText);
    m_folders = new QLabel(this);
    m_folders->setTextFormat(Qt::RichText);
    m_actions = new QLabel(this);
    m_actions->setTextFormat(Qt::RichText);
    // Their context menu is off so that a right click is handled only by the panel's event filter.
    for (QLabel *label : {m_folders, m_actions}) {
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        label->setContextMenuPolicy(Qt::NoContextMenu);
        connect(label, &QLabel::linkActivated, this, &TSvPanel::onLinkActivated);
        connect(label, &QLabel::linkHovered, this, &TSvPanel::onLinkHovered);
    }
    for (QLabel *label : {m_icon, m_title, m_lastRun, m_description, m_folders, m_actions}) {
        // Filtering each label sends presses on the children through the same handlers as presses
        // on the frame.
        label->installEventFilter(this);
        label->show();
    }
    layoutChildren();
    fitTexts();
}

void TSvPanel::layoutChildren()
{
    if (!m_built)
        return;
    // Each line is the font height plus 1. With a height of 15 that gives 16: the title and the
    // right-aligned last run share y 4, the description sits at 20, the two folder lines at 36 and
    // the actions at 89-16-4=69. Widths are clamped at 0 for narrow panels.
    const int w = width();
    const int line = fontMetrics().height() + 1;
    m_icon->setGeometry(6, 6, 32, 32);
    m_title->setGeometry(kTextLeft, 4, std::max(0, w - kTextLeft - 6), line);
    m_lastRun->setGeometry(kTextLeft, 4, std::max(0, w - kTextLeft - 6), line);
    m_description->setGeometry(kTextLeft, 4 + line, std::max(0, w - kTextLeft - 6), line);
    m_folders->setGeometry(kTextLeft, 4 + 2 * line, std::max(0, w - kTextLeft - 6), 2 * line);
    m_actions->setGeometry(kTextLeft, kHeight - line - 4, std::max(0, w - kTextLeft - 6), line);
}

void TSvPanel::fitTexts()
{
    if (!m_built)
        return;
    const QFontMetrics metrics(m_description->font());
    // The capacity is a count of characters derived from the width and the advance of the sample
    // text.
    const int capacity = FitCapacity(width(), metrics.horizontalAdvance(kFitSample));
    m_description->setText(FitText(m_summary.description, capacity));
    // The title gets 3 characters fewer than the description.
    const QString title = FitText(m_summary.title, capacity - 3);
    m_title->setText(title);
    // The last run is shown only if it fits beside the title. For example, with capacity 60 and a
    // 30-character title, a 28-character caption shows (58) but a 35-character one is hidden.
    const bool showLastRun =
        !m_lastRunCaption.isEmpty() && m_lastRunCaption.size() + title.size() <= capacity;
    m_lastRun->setText(showLastRun ? m_lastRunCaption : QString());
    m_lastRun->setVisible(showLastRun);

    // A folder text is counted with its label, and cut so that the two together fit.
    auto fitWithLabel = [capacity](const QString &label, const QString &text) {
        // With capacity 40 the room is 38. For "Source : " (9 characters) and a 35-character text,
        // 44 exceeds 38, so the text becomes left(25) plus "..." (28 characters, 37 with the
        // label).
        const int room = capacity - 2;
        if (label.size() + text.size() <= room)
            return text;
        return text.left(std::max(0, room - 4 - int(label.size()))) + QStringLiteral("...");
    };
    if (m_summary.isGroup) {
        m_fittedGroupNames = FitText(GroupNamesText(m_summary.groupNames), capacity - 1);
    } else {
        m_fittedSources = fitWithLabel(QStringLiteral("Source : "), SourcesText(m_summary.sources));
        m_fittedDestination =
            fitWithLabel(QStringLiteral("Destination : "), DestinationText(m_summary.destination));
    }
    // This must follow the fitting because renderLinks reads the fitted fields.
    renderLinks();
}

void TSvPanel::renderLinks()
{
    if (!m_built)
        return;
    // Only the link whose href equals the hovered one gets the hot colour, and an underline when
    // the style asks for it.
    auto colour = [this](const QString &href, const QColor &cold, const QColor &hot) {
        return href == m_hovered ? hot : cold;
    };
    auto underline = [this](const QString &href) { return m_style.underlineOnHover && href == m_hovered; };
    if (m_summary.isGroup) {
        // A group shows its count in bold followed by its names, without links, so groups never
        // emit folder-link signals.
        m_folders->setText(QStringLiteral("<b>%1</b>%2")
                               .arg(GroupCountText(int(m_summary.groupNames.size())).toHtmlEscaped(),
                                    m_fittedGroupNames.toHtmlEscaped()));
    } else {
        // The number after "f:" is the "which" value of folderLinkActivated: 0 for sources, 1 for
        // destination.
        const QString src = QStringLiteral("f:0");
        const QString dst = QStringLiteral("f:1");
        m_folders->setText(QStringLiteral("<b>%1</b>%2<br><b>%3</b>%4")
                               .arg(QStringLiteral("Source : "),
                                    link(src, m_fittedSources, colour(src, m_style.folder, m_style.folderHot),
                                         underline(src)),
                                    QStringLiteral("Destination : "),
                                    link(dst, m_fittedDestination,
                                         colour(dst, m_style.folder, m_style.folderHot), underline(dst))));
    }
    QStringList names;
    // Flavour 1 offers 4 actions and any other flavour 5. The hrefs are a:1 up to a:N by position,
    // so a receiver must read the position together with the flavour.
    if (m_flavour == 1)
        names = {QStringLiteral("Restaurer"), QStringLiteral("Editer"), QStringLiteral("Supprimer"),
                 QString::fromUtf8("Créer raccourci")};
    else
        names = {QStringLiteral("Sauvegarder"), QStringLiteral("Editer"), QStringLiteral("Supprimer"),
                 QString::fromUtf8("Créer raccourci"), QString::fromUtf8("Ajouter à la liste groupée")};
    QStringList links;
    for (int i = 0; i < names.size(); ++i) {
        const QString href = QStringLiteral("a:%1").arg(i + 1);
        links << link(href, names.at(i), colour(href, m_style.action, m_style.actionHot), underline(href));
    }
    m_actions->setText(links.join(QStringLiteral(" - ")));
}

QString TSvPanel::titleText() const
{
    return m_built ? m_title->text() : QString();
}

QString TSvPanel::lastRunText() const
{
    // The text is empty while the label is hidden, even if it still holds an older caption.
    return m_built && !m_lastRun->isHidden() ? m_lastRun->text() : QString();
}

QString TSvPanel::descriptionText() const
{
    return m_built ? m_description->text() : QString();
}

QString TSvPanel::folderLinksHtml() const
{
    return m_built ? m_folders->text() : QString();
}

QString TSvPanel::actionLinksHtml() const
{
    return m_built ? m_actions->text() : QString();
}

void TSvPanel::onLinkActivated(const QString &href)
{
    // mid(2) drops the two-character prefix, so "a:3" gives 3. A non-numeric rest gives 0, and an
    // unknown prefix emits nothing.
    const int number = href.mid(2).toInt();
    if (href.startsWith(QLatin1String("a:")))
        Q_EMIT actionLinkActivated(m_file, number);
    else if (href.startsWith(QLatin1String("f:")))
        Q_EMIT folderLinkActivated(m_file, number);
}

void TSvPanel::onLinkHovered(const QString &href)
{
    // Re-rendering happens only when the hovered href changes.
    if (href == m_hovered)
        return;
    m_hovered = href;
    renderLinks();
}

void TSvPanel::resizeEvent(QResizeEvent *event)
{
    // The layout comes before fitting, because fitting measures the new width.
    QFrame::resizeEvent(event);
    layoutChildren();
    fitTexts();
}

bool TSvPanel::handlePress(QMouseEvent *event)
{
    // The press position is kept for the drag threshold, and only the left button arms a press.
    m_pressPos = event->globalPosition().toPoint();
    m_pressing = event->button() == Qt::LeftButton;
    if (m_pressing)
        setFrameShadow(QFrame::Sunken);
    // pressed is emitted for every button. Only a right press returns true, which lets the filter
    // swallow it while left presses still reach the link labels.
    Q_EMIT pressed(m_file, event->button(), event->globalPosition().toPoint());
    return event->button() == Qt::RightButton;
}

bool TSvPanel::handleMove(QMouseEvent *event)
{
    if (!m_pressing || !(event->buttons() & Qt::LeftButton))
        return false;
    // A move shorter than the drag distance does nothing. For example, with a distance of 10, a
    // move of 3 across and 4 down gives 7 and starts no drag.
    if ((event->globalPosition().toPoint() - m_pressPos).manhattanLength() <
        QApplication::startDragDistance())
        return false;
    // The press is disarmed and the frame raised before exec, which blocks in its own event loop
    // until the drop.
    handleRelease();
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(kMimeType, m_file.toUtf8());
    drag->setMimeData(mime);
    // Only a move is offered, and the result of the drop is not used here.
    drag->exec(Qt::MoveAction);
    return true;
}

void TSvPanel::handleRelease()
{
    m_pressing = false;
    setFrameShadow(QFrame::Raised);
}

void TSvPanel::mousePressEvent(QMouseEvent *event)
{
    handlePress(event);
}

void TSvPanel::mouseMoveEvent(QMouseEvent *event)
{
    handleMove(event);
}

void TSvPanel::mouseReleaseEvent(QMouseEvent *)
{
    handleRelease();
}

bool TSvPanel::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A right click opens the menu and must not reach the link label.
        return handlePress(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return handleMove(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        // A release is not consumed, so it still reaches the base filter and the label.
        handleRelease();
        break;
    case QEvent::Leave:
        // Leaving either link label clears the hot link and redraws once, unless nothing was hot.
        if (watched == m_folders || watched == m_actions) {
            if (!m_hovered.isEmpty()) {
                m_hovered.clear();
                renderLinks();
            }
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace sv::console::forms
