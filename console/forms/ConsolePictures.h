#pragma once

#include <QPixmap>

namespace sv::console::forms {

// The pictures of the console's picture buttons, drawn here rather than shipped as files.
enum class Picture
{
    Save,
    Restore,
    Reports,
    Planify,
    Config,
    Quit,
    NewJob,
    Help,
    Logo
};

QPixmap drawPicture(Picture which, int size);

} // namespace sv::console::forms
