// The preview picture of the current view: 256 x 256 pixels drawn by the
// active controller and written as "preview.tga" with its texture object
// "preview.tobj" and material "preview.mat" into a folder, so that the
// game's screens can show it as any other material.
#pragma once

#include <cstdint>
#include <vector>

namespace zarel {

class core_game_proc_t;
class r_context_t;

constexpr uint32_t preview_export_size = 256;

// The texture object that names the folder's "preview.tga".
std::vector<uint8_t> preview_texture_object(const char* folder);

// Draws the controller's view into the 256 x 256 corner, reads it back and
// writes the three files; a file that cannot be made is skipped and the
// next one still written. Nothing is drawn without a live controller.
// False when nothing was drawn or a file could not be written.
bool export_preview(r_context_t& context, core_game_proc_t& process, const char* folder);

}  // namespace zarel
