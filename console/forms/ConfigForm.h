#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace sv::console::forms {

class ColorPicker;

// The configuration view ("Configurer"): general preferences, link colours of the copies
// explorer, the proxy for Internet access and the WebDrive paths, with the tool bar of support,
// help, about and settings export. The WebDrive, critical-group and advanced dialogs open from it.
class TConfigForm : public QWidget
{
    Q_OBJECT

public:
    explicit TConfigForm(QWidget *parent = nullptr);
    ~TConfigForm() override;

    // Fills every control from the settings (defaults written back where the store does so).
    void loadPrefs();
    // Writes the general preferences, in their fixed order.
    void applyPrefs();

    // Test seam: told the name of every value applyPrefs() writes, in order (the start-with-
    // session entry is told as "Sv4TrayApp"). Pass an empty function to stop.
    using WriteObserver = std::function<void(const QString &name)>;
    static void setWriteObserver(WriteObserver observer);

Q_SIGNALS:
    // "&Appliquer" of the general preferences: the copies and reports explorers rebuild.
    void explorersRebuildRequested();
    // A text for the main window's status bar panel (0, 1 or 2): the long part of a tool's hint.
    void statusText(int panel, const QString &text);

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildToolBar();
    QWidget *buildPreferences();
    QWidget *buildColors();
    QWidget *buildProxy();
    QWidget *buildWebDrive();
    QWidget *buildOthers();

    void applyGeneral();
    void applyColors();
    void applyProxy();
    void updateProxyEnabled();
    void openSupport();
    void openHelp();
    void openAbout();
    void exportPrefs();
    // One notch of the wheel moves the options area by one line.
    void scrollByWheel(int angleDelta);

    QScrollArea *m_scroll = nullptr;
    QCheckBox *m_warnOnCC = nullptr;
    QCheckBox *m_showIcons = nullptr;
    QCheckBox *m_schActive = nullptr;
    QCheckBox *m_showBalloons = nullptr;
    QCheckBox *m_checkSources = nullptr;
    QCheckBox *m_startWithSession = nullptr;
    QCheckBox *m_showCloseDialog = nullptr;
    QCheckBox *m_showStartPoints = nullptr;
    QCheckBox *m_useSound = nullptr;
    QCheckBox *m_hotLinks = nullptr;
    QCheckBox *m_maximize = nullptr;
    QCheckBox *m_warnOnDeleteReport = nullptr;
    QCheckBox *m_autoShowWarn = nullptr;
    QLineEdit *m_defaultOwner = nullptr;

    ColorPicker *m_folderColor = nullptr;
    ColorPicker *m_actionColor = nullptr;

    QCheckBox *m_useProxy = nullptr;
    QLineEdit *m_proxyAddr = nullptr;
    QLineEdit *m_proxyPort = nullptr;
    QLineEdit *m_proxyUser = nullptr;
    QLineEdit *m_proxyPassword = nullptr;
    QCheckBox *m_basicAuth = nullptr;
    // What is left of a wheel turn smaller than a notch (touchpads send small steps).
    int m_wheelRest = 0;
};

// A colour list of the named colours and the current other colour, with "&Autres..." for any
// colour through the colour dialog.
class ColorPicker : public QWidget
{
    Q_OBJECT

public:
    explicit ColorPicker(const QString &objectName, QWidget *parent = nullptr);

    QColor color() const;
    void setColor(const QColor &color);
    // Test seam for "&Autres...": when set, it answers in place of the colour dialog (an invalid
    // colour cancels).
    using ChooserHook = std::function<QColor(const QColor &current)>;
    static void setChooserHook(ChooserHook hook);

    QComboBox *combo() const { return m_combo; }
    QPushButton *otherButton() const { return m_other; }

private:
    void chooseOther();

    QComboBox *m_combo = nullptr;
    QPushButton *m_other = nullptr;
};

} // namespace sv::console::forms
