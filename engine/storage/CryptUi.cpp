/*
 * Keeps the process-wide CryptUi, falling back to a screenless base object when none is set.
 */
#include "CryptUi.h"

namespace sv::engine {

namespace {
CryptUi *g_instance = nullptr;
} // namespace

CryptUi &CryptUi::instance()
{
    // Built on first use and never replaced; its answers are the base class's Annuler and silent
    // progress.
    static CryptUi screenless;
    return g_instance ? *g_instance : screenless;
}

void CryptUi::setInstance(CryptUi *ui)
{
    g_instance = ui;
}

} // namespace sv::engine
