// Drawing the installer window: the background (gradient or solid colour, then the picture) on
// the erase message, the title and the subtitle on the paint message. The computations are in
// window_layout.h; these functions make the drawing calls for them.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"
#include "core/win32.h"
#include "payload/dib_image.h"
#include "ui/window_layout.h"
#include "ui/window_look.h"

namespace ui {

// Fills the client area with the look's solid colour (MonoColor) or gradient, then draws the
// picture (which gets its transparency mask built here on first use).
void EraseWindowBackground(HDC dc, const Box& client, const WindowLook& look, payload::DibImage* picture);

// The vertical gradient through msimg32's GradientFill (loaded from the system folder on first
// use); false when the library, the function or the call fails.
bool FillGradient(HDC dc, const Box& client, uint32_t top_color, uint32_t bottom_color);
// The gradient in solid bands (GradientBands), the way without GradientFill.
void FillGradientBands(HDC dc, const Box& client, uint32_t top_color, uint32_t bottom_color);

// Draws the picture by the look's BitmapSize and StretchMode: tiled at its own size, or placed
// in its target area; with a transparent value, the mask with AND and then the picture with its
// transparent pixels black with OR; otherwise a plain copy.
void DrawBackgroundPicture(HDC dc, const Box& client, const WindowLook& look, payload::DibImage* picture);

// Draws the title (the title text, else the fallback title) and then the subtitle, each at its
// position in the first installed face of its font list, at the largest point size that fits.
void PaintWindowTexts(HDC dc, const Box& client, const WindowLook& look);

// Whether a face is installed: font families enumerated with its lower-cased name (cut to 31
// characters) and the default character set find one. Cached per name.
bool IsFaceInstalled(const core::String& face);
// The first installed face of a comma-separated list, or "Arial" when none is.
core::String FirstInstalledFace(const core::String& list);

// The font the title and the subtitle are drawn in: the face at the point size for the device's
// vertical pixels per inch, weight 900, TrueType output, antialiased. The caller deletes it.
HFONT CreateTitleFont(HDC dc, const core::String& face, double points);

}  // namespace ui
#endif
