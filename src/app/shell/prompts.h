#pragma once
// The window side uses the widgets library's injectable dialogs under its own namespace.
#include "cad_engine/ui/prompts.h"

namespace velkora::app {
using ui::Prompts;
using ui::QtPrompts;
}  // namespace velkora::app
