#pragma once

#include "editor/forms/EditorDialogs.h"

namespace sv::editor::forms {

// The editor's own option dialogs behind every opener that has one.
EditorDialogs standardEditorDialogs();

} // namespace sv::editor::forms
