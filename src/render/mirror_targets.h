// The render core's mirror targets: the cab's rear-view mirrors are drawn
// into them, and each publishes its picture under its static texture, which
// the mirror glass materials sample.
#pragma once

#include <cstdint>

namespace zarel {

class render_target_t;
struct render_target_spec_t;

inline constexpr uint32_t mirror_target_count = 4;

// "close", "far", "side" and "front" with their sizes; null past the last.
const render_target_spec_t* mirror_target_spec(uint32_t index);

// The target of a mirror; null past the last. A target not made yet has no
// framebuffer, and nothing is drawn into it.
render_target_t* mirror_target(uint32_t index);

// Makes (or makes anew) every target of the table over its static texture
// (a texture that cannot be had leaves that target unmade, logged). The game
// process makes them with every video mode and destroys them, last first,
// before the device goes. True when all four were made.
bool create_mirror_targets();
void destroy_mirror_targets();

}  // namespace zarel
