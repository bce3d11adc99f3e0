/*
 * Builds a frameless, always-on-top splash window that appears without taking focus: a framed box
 * with the product name, the program name, a rule and a right-aligned status line. At construction
 * it is sized to at least 460 pixels wide and centred on the primary screen's available area.
 * setStatus then replaces the status text and, while the window is visible, paints it at once.
 */
#include "editor/forms/SplashForm.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace sv::editor::forms {

namespace {
// Only decodes the UTF-8 literal so that accented text keeps its characters; no translation lookup
// is done.
QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

TSplashForm::TSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(tr8("Sarvio"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    // A filled white background with dark text, so the splash keeps its colours whatever the
    // system theme.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    setPalette(colours);

    auto *frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    frame->setObjectName(QStringLiteral("splashFrame"));

    auto *product = new QLabel(tr8("Sarvio 4"));
    product->setObjectName(QStringLiteral("product"));
    QFont big = product->font();
    // Sizes are scaled from the label's default point size: 2.4 times for the product name, 1.3
    // times for the program name.
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    product->setFont(big);
    QPalette blue = product->palette();
    blue.setColor(QPalette::WindowText, QColor(0x24, 0x24, 0xFF));
    product->setPalette(blue);

    auto *program = new QLabel(tr8("Créateur de copie"));
    program->setObjectName(QStringLiteral("program"));
    QFont medium = program->font();
    medium.setPointSizeF(medium.pointSizeF() * 1.3);
    program->setFont(medium);

    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The longest step must fit whole; a wider text is elided by nobody, so the window grows.
    m_status->setMinimumWidth(
        m_status->fontMetrics().horizontalAdvance(tr8("Chargement des options de répertoires dynamiques")) +
        8);

    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(24, 20, 24, 14);
    inner->addWidget(product);
    inner->addWidget(program);
    inner->addStretch();
    inner->addWidget(rule);
    inner->addWidget(m_status);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    // The width is the larger of 460 and the size hint, which includes the status line's minimum
    // width; the height is fixed at 220. Centring uses rect() after the resize so the final size
    // is centred. Without a primary screen the window keeps its default position.
    resize(std::max(460, sizeHint().width()), 220);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

TSplashForm::~TSplashForm() = default;

void TSplashForm::setStatus(const QString &text)
{
    m_status->setText(text);
    // While hidden only the text is set; it appears when the window is shown.
    if (isVisible()) {
        m_status->repaint();
        // Lets the window system show the new text; input waits for the windows to be ready.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

QString TSplashForm::status() const
{
    return m_status->text();
}

} // namespace sv::editor::forms
