// A drawn frame compared with a reference image kept beside its tests
// (tests/<folder>/references/, copied next to the build by CMakeLists.txt).
//
// llvmpipe gives the same bytes run to run, but another Mesa may round a few
// edge pixels otherwise, so the comparison allows a small difference per
// channel and a couple of pixels beyond it. Only a couple: in a 64 x 64 frame
// a thin model (the road sign's post) covers five pixels.
//
// To write the references again, run the test with TROVIK_GL_REFERENCE_OUT set
// to a folder: each test writes its frame there as <name>.png (through the
// engine's own PNG writer) in place of comparing. Look at the images, then
// copy them into the test folder's references/ and commit them.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "system/screenshot.h"
#include "ufs/fs.h"

namespace zarel::test {

constexpr const char* gl_reference_out_variable = "TROVIK_GL_REFERENCE_OUT";

// How far a frame may be from its reference: a pixel counts as differing
// when one of its channels is more than channel_tolerance away, and at most
// differing_pixels_allowed pixels may.
struct frame_tolerance_t {
    int channel_tolerance = 4;
    uint32_t differing_pixels_allowed = 2;
};

// Rows top first, red, green, blue; false when the file does not read as a
// PNG of that size.
inline bool read_reference_png(const std::string& path, uint32_t width, uint32_t height, std::vector<uint8_t>& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    if (image.width != width || image.height != height) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    out.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
}

// Writes the frame (rows top first) as a PNG at the native path.
inline bool write_frame_png(const std::string& path, const std::vector<uint8_t>& pixels, uint32_t width,
                            uint32_t height)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::unique_ptr<file_t> file = fs_native_device()->create(path.c_str());
    const screenshot_image_t image{uint16_t(width), uint16_t(height), pixels.data()};
    return file && write_png_image(image, file.get());
}

// The pixels whose channels differ from the reference's by more than the
// tolerance.
inline uint32_t differing_pixels(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& reference,
                                 int channel_tolerance)
{
    uint32_t count = 0;
    for (size_t i = 0; i + 2 < frame.size() && i + 2 < reference.size(); i += 3)
        count += std::abs(frame[i] - reference[i]) > channel_tolerance ||
                 std::abs(frame[i + 1] - reference[i + 1]) > channel_tolerance ||
                 std::abs(frame[i + 2] - reference[i + 2]) > channel_tolerance;
    return count;
}

// Compares the frame with tests/<test_folder>/references/<name>.png, or writes it into the folder
// named by TROVIK_GL_REFERENCE_OUT when that is set. On a mismatch the frame
// is written to a temporary folder that is kept, and the failure names it.
inline void expect_frame_matches_reference(const std::string& name, const std::vector<uint8_t>& frame, uint32_t width,
                                           uint32_t height, const frame_tolerance_t& tolerance = {},
                                           const std::string& test_folder = "gl")
{
    if (const char* out = std::getenv(gl_reference_out_variable); out && *out) {
        const std::string path = std::string(out) + "/" + name + ".png";
        EXPECT_TRUE(write_frame_png(path, frame, width, height)) << path;
        std::printf("frame %s written to %s\n", name.c_str(), path.c_str());
        return;
    }
    const std::string reference_path =
        (std::filesystem::path(TROVIK_EXE).parent_path() / "../../tests" / test_folder / "references" / (name + ".png"))
            .lexically_normal()
            .string();
    std::vector<uint8_t> reference;
    const bool read = read_reference_png(reference_path, width, height, reference);
    const uint32_t differing = read ? differing_pixels(frame, reference, tolerance.channel_tolerance) : 0;
    if (read && differing <= tolerance.differing_pixels_allowed)
        return;
    // Kept after the run so the frame can be looked at (or taken as the new
    // reference); only the folder's name is chosen here, in /tmp.
    char folder[] = "/tmp/trovik_gl_frame.XXXXXX";
    const std::string written = mkdtemp(folder) ? std::string(folder) + "/" + name + ".png" : std::string();
    const std::string where = !written.empty() && write_frame_png(written, frame, width, height)
                                  ? "the frame was written to " + written
                                  : "the frame could not be written";
    if (!read)
        ADD_FAILURE() << "the reference " << reference_path << " does not read as a " << width << " x " << height
                      << " PNG; " << where << ". To write references, see tests/support/frame_reference.h.";
    else
        ADD_FAILURE() << differing << " of " << width * height << " pixels differ from " << reference_path
                      << " by more than " << tolerance.channel_tolerance << " in a channel (at most "
                      << tolerance.differing_pixels_allowed << " may); " << where
                      << ". To take it as the reference, see tests/support/frame_reference.h.";
}

}  // namespace zarel::test
