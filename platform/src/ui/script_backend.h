// The scripted back end: input from the dialog script, no display.
#pragma once
#include <memory>
#include <string>

#include "src/ui/ui_model.h"

namespace ui {

std::unique_ptr<Backend> MakeScriptBackend();
// Writes the window's backing buffer as an 8-bit RGB PNG; false on failure.
bool WritePng(WindowRef window, const std::string& path);

}  // namespace ui
