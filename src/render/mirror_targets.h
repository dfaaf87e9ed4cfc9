// The render core's mirror targets: the cab's rear-view mirrors are drawn
// into them, and each publishes its picture under its own texture name,
// which the mirror glass materials sample.
#pragma once

#include <cstdint>

namespace zarel {

class render_target_t;

inline constexpr uint32_t mirror_target_count = 4;

// "/material/custom/mirror0.tobj" to "mirror3.tobj"; null past the last.
const char* mirror_texture_name(uint32_t index);

// The target of a mirror; null past the last. A target not made yet has no
// framebuffer, and nothing is drawn into it.
render_target_t* mirror_target(uint32_t index);

// Makes every target at that size over its texture name (a name without a
// texture object leaves that target unmade, logged). The drive makes them
// when the device is up and destroys them before the render core stops.
// True when all four were made.
bool create_mirror_targets(uint32_t width, uint32_t height);
void destroy_mirror_targets();

}  // namespace zarel
