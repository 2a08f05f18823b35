// The back end of a real display (FLTK).
#pragma once
#include <memory>

#include "src/ui/ui_model.h"

namespace ui {

// Null when no display can be opened.
std::unique_ptr<Backend> MakeWindowBackend();

}  // namespace ui
