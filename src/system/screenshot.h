// Screenshots saved as numbered PNG files through the virtual file system.
// Main thread only.
#pragma once

#include <cstdint>

namespace zarel {

class file_t;

// Rows top to bottom, each width × 3 bytes of red, green, blue, unpadded.
struct screenshot_image_t {
    uint16_t width = 0;
    uint16_t height = 0;
    const uint8_t* pixels = nullptr;
};

// Numbers stop here: five digits.
constexpr uint32_t screenshot_number_limit = 100000;

// Writes the image as the first unused number of the pattern, whose one
// conversion is an unsigned number ("/home/screenshot/trovik_%05u.png").
// The file appears complete or not at all. True when it was written.
bool save_screenshot(const char* pattern, const screenshot_image_t& image);
// Writes the image as PNG at the file's position; true on success.
bool write_png_image(const screenshot_image_t& image, file_t* file);

// The next number to try. It starts at 0 each run and only grows, so numbers
// used in this run are not tested again; the setter is for tests.
uint32_t screenshot_counter();
void set_screenshot_counter(uint32_t value);

}  // namespace zarel
