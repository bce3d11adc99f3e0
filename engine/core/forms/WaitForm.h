#pragma once

#include "engine/core/EngineUi.h"

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;

namespace sv::engine::forms {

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
    explicit TWaitForm(WaitKind kind, QWidget *parent = nullptr);

    void setKind(WaitKind kind);
    WaitKind kind() const { return *m_kind; }

    // The texts of a kind; an unknown kind waits with the general header and no description.
    static WaitText textFor(WaitKind kind);
    static constexpr int kKindCount = 13;

private:
    std::optional<WaitKind> m_kind; // set by the constructor
    QLabel *m_picture = nullptr;
    QLabel *m_header = nullptr;
    QLabel *m_description = nullptr;
};

} // namespace sv::engine::forms
