#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace sv::engine::forms {

// The kinds of wait window: what the engine is busy with.
enum WaitKind : int
{
    WaitMailReport = 0,
    WaitProgramBefore = 1,
    WaitFixed = 2,
    WaitDeletingFiles = 3,
    WaitNetConnect = 4,
    WaitNetDisconnect = 5,
    WaitObsoleteFiles = 6,
    WaitLoadRestoreFiles = 7,
    WaitRestoreInit = 8,
    WaitRestoreCopy = 9,
    WaitRunStart = 10,
    WaitRegistry = 11,
    WaitPreferences = 12,
};

struct WaitText
{
    QString header;
    QString description;
    bool mailPicture = false;
};

// A small non-modal window with a header, a description and a picture, shown while the engine
// does one long operation; it stays until it is released.
class TWaitForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TWaitForm(int kind, QWidget *parent = nullptr);

    void setKind(int kind);
    int kind() const { return m_kind; }

    // The texts of a kind; an unknown kind waits with the general header and no description.
    static WaitText textFor(int kind);
    static constexpr int kKindCount = 13;

private:
    int m_kind = -1;
    QLabel *m_picture = nullptr;
    QLabel *m_header = nullptr;
    QLabel *m_description = nullptr;
};

} // namespace sv::engine::forms
