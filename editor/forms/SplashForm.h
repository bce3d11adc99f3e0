#pragma once

#include <QWidget>

class QLabel;

namespace sv::editor::forms {

// The editor's start window: the product's name over a status line that tells which window is
// being built. It lives only while the windows are built.
class TSplashForm : public QWidget
{
    Q_OBJECT

public:
    explicit TSplashForm(QWidget *parent = nullptr);
    ~TSplashForm() override;

    // Shows the step's text at once: the start builds its windows without an event loop.
    void setStatus(const QString &text);
    QString status() const;

private:
    QLabel *m_status = nullptr;
};

} // namespace sv::editor::forms
