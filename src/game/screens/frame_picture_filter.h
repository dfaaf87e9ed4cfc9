// The picture of the frame behind a paused drive's screens: blurred twice and
// half desaturated, so that the screen over it reads well while the drive
// stays recognisable.
#pragma once

#include <cstdint>

namespace zarel {

// Filters red-green-blue pixels (3 bytes each, rows in order) in place. Each
// blur pass averages seven neighbours (coordinates held to the picture, each
// channel truncated), the second pass reading the first's result; then each
// channel becomes half the luminance plus half itself. Nothing happens to an
// empty picture.
void filter_frame_picture(uint8_t* rgb, uint32_t width, uint32_t height);

// Reads the Targa at the path, filters it and writes it back as a true-colour
// Targa. False, with a logged line, when the file cannot be read, is no
// picture or cannot be written; the file is then left as it was.
bool filter_frame_picture_file(const char* path);

}  // namespace zarel
