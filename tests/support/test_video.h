// Clips of known content made by our own generator (tools/make_test_video).
// Picture k of a clip, pixel (x, y), for clips of at most four pictures:
//   Y = 40 + 20 k + (x >= W / 2 ? 80 : 0) + (y >= H / 2 ? 40 : 0)
//   U = 100 + 8 k, V = 150 - 8 k
// and picture k ends at (k + 1) / fps seconds. In "422" clips (chroma at half
// the width and the full height) the chroma rows from H / 2 on add 48 to U
// and take 48 from V; "flat=Y,U,V" clips hold those values everywhere.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace zarel::test {

inline int clip_y(int k, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    return 40 + 20 * k + (x >= width / 2 ? 80 : 0) + (y >= height / 2 ? 40 : 0);
}
inline int clip_u(int k) { return 100 + 8 * k; }
inline int clip_v(int k) { return 150 - 8 * k; }
inline int clip_u_422(int k, uint32_t row, uint32_t height) { return clip_u(k) + (row >= height / 2 ? 48 : 0); }
inline int clip_v_422(int k, uint32_t row, uint32_t height) { return clip_v(k) - (row >= height / 2 ? 48 : 0); }

// Writes the clip to the path; mode "" for a good clip, "plain", "broken" or
// "huge" (headers claiming a frame no decoder accepts), and the tool's
// further words ("422", "flat=Y,U,V") after it.
inline bool make_test_video(const std::string& path, int width, int height, int frames, int fps,
                            const char* mode = "")
{
    const std::string command = std::string(MAKE_TEST_VIDEO_EXE) + " '" + path + "' " + std::to_string(width) +
                                " " + std::to_string(height) + " " + std::to_string(frames) + " " +
                                std::to_string(fps) + " " + mode;
    return std::system(command.c_str()) == 0;
}

}  // namespace zarel::test
