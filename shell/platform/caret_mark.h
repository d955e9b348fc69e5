// Whether a new frame differs from the one before it only by a text caret
// coming on. The web engine offers no way to ask whether its blinking caret is
// lit; the window sees each frame, and a caret is a thin upright bar: where it
// is dark, its pixels continue the background beside them; where it is lit,
// they stand out from it.
#pragma once

#include "platform/tile_damage.h"

namespace sagewell::platform {

// `area` bounds the pixels that may differ between the two frames (for
// example the tiles that changed); both frames have the same size.
bool caret_came_on(const FramePixels& before, const FramePixels& after, TileGrid::Rect area);

}  // namespace sagewell::platform
