#pragma once

#include <memory>

namespace sv::burner {

// The window shown while a run waits for a disc writing in progress to end ("Attente du
// graveur...." with Annuler). UI-free interface: the engine polls it between its checks; the
// widget form is TBurnWaitForm.
class BurnWaitWindow
{
public:
    virtual ~BurnWaitWindow() = default;
    virtual void open() = 0;
    // Annuler was pressed.
    virtual bool cancelled() const = 0;
};

} // namespace sv::burner
