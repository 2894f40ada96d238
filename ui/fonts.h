#pragma once

namespace sarvik {

// Pins the installed faces that stand in for the window's two Windows font names, so the editor
// and the captions look alike whatever other fonts the system has: "COURIER" is Liberation Mono,
// else DejaVu Sans Mono; "MS Sans Serif" is Liberation Sans, else DejaVu Sans.
void PinFontSubstitutions();

}  // namespace sarvik
