#include "editor/forms/StandardEditorDialogs.h"

namespace sv::editor::forms {

EditorDialogs standardEditorDialogs()
{
    EditorDialogs dialogs;
    return dialogs;
}

} // namespace sv::editor::forms
