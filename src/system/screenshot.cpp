#include "system/screenshot.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "system/log.h"
#include "ufs/fs.h"

namespace zarel {

namespace {

uint32_t counter = 0;

// Written beside the final name and moved over it once complete, so a full
// disk or a crash never leaves a half image under a screenshot's name.
constexpr const char* partial_suffix = ".partial";

struct png_output_t {
    file_t* file;
    bool failed;
};

void write_to_file(png_structp png, png_bytep data, png_size_t length)
{
    auto* output = static_cast<png_output_t*>(png_get_io_ptr(png));
    // After one failure nothing more is sent: the file is lost anyway.
    if (!output->failed && !output->file->write(data, length))
        output->failed = true;
}

// libpng reports errors by long jump to the point set here; this frame holds
// nothing with a destructor, so the jump skips no clean-up.
bool encode(png_structp png, png_infop info, const screenshot_image_t& image, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// Exactly one conversion, an unsigned number with optional flags and width;
// "%%" is a plain percent sign. Anything else would read arguments that are
// not there.
bool is_number_pattern(const char* pattern)
{
    int conversions = 0;
    for (const char* c = pattern; *c; ++c) {
        if (*c != '%')
            continue;
        ++c;
        if (*c == '%')
            continue;
        while (*c == '0' || *c == '-' || *c == ' ' || *c == '+')
            ++c;
        while (*c >= '0' && *c <= '9')
            ++c;
        if (*c != 'u')
            return false;
        ++conversions;
    }
    return conversions == 1;
}

std::string format_name(const char* pattern, uint32_t number)
{
    int needed = std::snprintf(nullptr, 0, pattern, number);
    std::string name(size_t(needed > 0 ? needed : 0), '\0');
    std::snprintf(name.data(), name.size() + 1, pattern, number);
    return name;
}

}  // namespace

uint32_t screenshot_counter() { return counter; }
void set_screenshot_counter(uint32_t value) { counter = value; }

bool write_png_image(const screenshot_image_t& image, file_t* file)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        log_error("[png] Failed to configure libpng library.");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        log_error("[png] Failed to configure libpng library for image writing.");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_output_t output{file, false};
    png_set_write_fn(png, &output, write_to_file, nullptr);

    const size_t stride = size_t(image.width) * 3;
    std::vector<png_bytep> rows(image.height);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = const_cast<png_bytep>(image.pixels + i * stride);

    bool encoded = encode(png, info, image, rows.data());
    png_destroy_write_struct(&png, &info);
    if (output.failed) {
        log_error("[png] Error writing screenshot file.");
        return false;
    }
    return encoded;
}

bool save_screenshot(const char* pattern, const screenshot_image_t& image)
{
    if (!is_number_pattern(pattern))
        ZL_FATAL("Screenshot file name pattern needs exactly one unsigned number.");
    if (!image.pixels && image.width && image.height)
        ZL_FATAL("Screenshot image without pixels.");

    fs_device_t* root = fs_root_device();
    std::string folder(pattern);
    size_t slash = folder.rfind('/');
    folder.resize(slash == std::string::npos ? 0 : slash);
    if (!root || (!folder.empty() && !root->make_directory(folder.c_str()))) {
        log_error("The screenshot storage directory can't be created.");
        return false;
    }

    std::string name;
    for (;;) {
        if (counter >= screenshot_number_limit) {
            log_error("Refusing to create more screenshot images. (%u limit exceeded)", screenshot_number_limit);
            return false;
        }
        name = format_name(pattern, counter++);
        if (!root->stat(name.c_str(), nullptr))
            break;
    }

    const std::string partial = name + partial_suffix;
    std::unique_ptr<file_t> file = fs_open_create(partial.c_str());
    if (!file) {
        log_error("Unable to create screenshot file '%s'.", name.c_str());
        return false;
    }
    bool written = write_png_image(image, file.get());
    file.reset();
    if (!written || !root->rename(partial.c_str(), name.c_str())) {
        log_error("Error writing screenshot image '%s'.", name.c_str());
        root->remove(partial.c_str());
        return false;
    }
    log_info("Screenshot written: '%s'.", name.c_str());
    return true;
}

}  // namespace zarel
