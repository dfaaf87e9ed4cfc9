/*
 * Checks save_screenshot() from the file name pattern to the finished PNG, including its log
 * messages and what it leaves behind on failure. One fixture writes to a real temporary folder
 * through the native device; the other uses a device in memory that can refuse to create files or
 * to take more bytes. The root device and the screenshot counter are shared by the whole program,
 * so both fixtures set them before each test and put the old root device back afterwards.
 */
#include "system/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/fs.h"

namespace zarel {
namespace {

// Makes tightly packed RGB bytes. Each value is cut to eight bits: byte 9 is 279 + 1 = 280, stored
// as 24. The i / 7 term keeps the pattern from repeating every 256 bytes, so shifted or swapped
// rows show up in a comparison.
std::vector<uint8_t> test_pixels(uint16_t width, uint16_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 31 + i / 7);
    return pixels;
}

// The pixels of a PNG file as RGB rows, decoded by libpng itself.
bool decode_png(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& pixels)
{
    png_image image{};
    // libpng's simplified reader needs a zeroed structure with the version filled in before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format must be chosen before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    width = image.width;
    height = image.height;
    pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, the same layout that test_pixels() makes.
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

class screenshot_disk_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        // The old root device is read after fs_startup() and put back before fs_shutdown().
        previous_root_ = fs_root_device();
        // OS paths through the native device stand in for the mounted tree.
        fs_set_root_device(fs_native_device());
        set_screenshot_counter(0);
        // Only the path is built here. The folder is not created, so each test decides whether it
        // exists.
        folder_ = temp_.path() + "/home/screenshot";
        pattern_ = folder_ + "/trovik_%05u.png";
    }
    void TearDown() override
    {
        fs_set_root_device(previous_root_);
        fs_shutdown();
    }
    std::string shot(const char* number) const { return folder_ + "/trovik_" + number + ".png"; }
    // The iterator throws if the folder is missing, so call this only once the folder has been
    // made. The names are sorted because directory order is unspecified.
    std::vector<std::string> folder_files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::temp_folder_t temp_;
    test::recording_handler_t log_;
    fs_device_t* previous_root_ = nullptr;
    std::string folder_;
    std::string pattern_;
};

TEST_F(screenshot_disk_test, missing_folder_is_made_and_the_image_reads_back_exactly)
{
    // A row of 37 pixels takes 111 bytes, which is not a multiple of four, so any row padding
    // would spoil the comparison.
    const uint16_t width = 37, height = 5;
    std::vector<uint8_t> pixels = test_pixels(width, height);
    ASSERT_TRUE(save_screenshot(pattern_.c_str(), {width, height, pixels.data()}));

    EXPECT_TRUE(log_.has("Screenshot written: '" + shot("00000") + "'.", LOG_INFO));
    // Comparing the whole listing also proves that no other file is left beside the image.
    EXPECT_EQ(folder_files(), std::vector<std::string>{"trovik_00000.png"});
    uint32_t read_width = 0, read_height = 0;
    std::vector<uint8_t> read;
    ASSERT_TRUE(decode_png(shot("00000"), read_width, read_height, read));
    EXPECT_EQ(read_width, width);
    EXPECT_EQ(read_height, height);
    EXPECT_EQ(read, pixels);
}

TEST_F(screenshot_disk_test, numbering_skips_existing_files_and_numbers_used_this_run)
{
    std::filesystem::create_directories(folder_);
    // The gap at 5 and 6 before the file 7 makes the search stop, go on and then skip again: the
    // three shots below get 5, 6 and 8.
    for (const char* number : {"00000", "00001", "00002", "00003", "00004", "00007"})
        test::write_text_file(shot(number), "taken earlier");
    std::vector<uint8_t> pixels = test_pixels(2, 2);
    const screenshot_image_t image{2, 2, pixels.data()};

    ASSERT_TRUE(save_screenshot(pattern_.c_str(), image));
    EXPECT_TRUE(log_.has("Screenshot written: '" + shot("00005") + "'.", LOG_INFO));
    EXPECT_EQ(test::read_text_file(shot("00004")), "taken earlier");
    // A number of this run is not offered again, even when its file is gone.
    std::filesystem::remove(shot("00005"));
    ASSERT_TRUE(save_screenshot(pattern_.c_str(), image));
    EXPECT_TRUE(log_.has("Screenshot written: '" + shot("00006") + "'.", LOG_INFO));
    ASSERT_TRUE(save_screenshot(pattern_.c_str(), image));
    EXPECT_TRUE(log_.has("Screenshot written: '" + shot("00008") + "'.", LOG_INFO));
    EXPECT_EQ(test::read_text_file(shot("00007")), "taken earlier");
    // The counter stands one past the last number used, which was 8.
    EXPECT_EQ(screenshot_counter(), 9u);
}

TEST_F(screenshot_disk_test, numbers_run_out_at_one_hundred_thousand)
{
    std::filesystem::create_directories(folder_);
    test::write_text_file(shot("99999"), "taken earlier");
    std::vector<uint8_t> pixels = test_pixels(1, 1);
    // The last number that fits is already taken by a file, so the search moves on to 100000 and
    // must give up without writing.
    set_screenshot_counter(99999);
    EXPECT_FALSE(save_screenshot(pattern_.c_str(), {1, 1, pixels.data()}));
    EXPECT_TRUE(log_.has("Refusing to create more screenshot images. (100000 limit exceeded)", LOG_ERROR));
    EXPECT_EQ(folder_files(), std::vector<std::string>{"trovik_99999.png"});
}

TEST_F(screenshot_disk_test, folder_that_cannot_be_made_is_reported)
{
    // A plain file where the folder should be.
    test::write_text_file(temp_.path() + "/home", "in the way");
    std::vector<uint8_t> pixels = test_pixels(1, 1);
    EXPECT_FALSE(save_screenshot(pattern_.c_str(), {1, 1, pixels.data()}));
    EXPECT_TRUE(log_.has("The screenshot storage directory can't be created.", LOG_ERROR));
}

TEST_F(screenshot_disk_test, image_libpng_refuses_fails_without_ending_the_program)
{
    std::vector<uint8_t> pixels = test_pixels(4, 4);
    // libpng rejects a width of 0 through its error handler, which must not return to libpng. The
    // save still has to come back with false and leave no partial file.
    EXPECT_FALSE(save_screenshot(pattern_.c_str(), {0, 4, pixels.data()}));
    EXPECT_TRUE(log_.has("Error writing screenshot image '" + shot("00000") + "'.", LOG_ERROR));
    EXPECT_TRUE(folder_files().empty());
}

TEST_F(screenshot_disk_test, pattern_without_exactly_one_number_is_a_broken_contract)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> pixels = test_pixels(1, 1);
    // In turn: a conversion of the wrong type, none at all, two numbers, and a valid number beside
    // a forbidden %n.
    for (const char* pattern : {"/tmp/shot_%s.png", "/tmp/shot.png", "/tmp/shot_%u_%u.png", "/tmp/%n%u.png"})
        EXPECT_DEATH(save_screenshot(pattern, {1, 1, pixels.data()}),
                     "Screenshot file name pattern needs exactly one unsigned number.")
            << pattern;
}

// A device in memory whose files take only so many bytes: a full disk.
class small_disk_t final : public fs_device_t {
public:
    // Holds no bytes itself: the contents live in the disk's map under the file's path, so the
    // disk must outlive its open files.
    class disk_file_t final : public file_t {
    public:
        disk_file_t(std::string path, small_disk_t* disk) : file_t(std::move(path)), disk_(disk) {}
        fs_request_t write_async(const void* source, uint64_t count, uint64_t position, uint8_t) override
        {
            std::string& bytes = disk_->files[path_];
            // The limit applies to each file's end position, and a write that crosses it is
            // refused whole. With a capacity of 100, 60 bytes at 0 fit, but 50 more at 60 would
            // end at 110 and give null.
            if (position + count > disk_->capacity)
                return nullptr;
            // Grows only, so writing again inside the file does not cut off its tail.
            if (bytes.size() < position + count)
                bytes.resize(position + count);
            std::memcpy(bytes.data() + position, source, count);
            // The copy is already done, so any non-null request will do, and wait() has nothing to
            // wait for.
            return this;
        }
        bool wait(fs_request_t) override { return true; }
        bool stat(fs_stat_t& out) override
        {
            out = {FS_ENTRY_FILE, 0, disk_->files[path_].size()};
            return true;
        }

    private:
        small_disk_t* disk_;
    };

    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    uint64_t capacity = UINT64_MAX;
    bool refuse_create = false;

    std::unique_ptr<file_t> create(const char* path) override
    {
        if (refuse_create)
            return nullptr;
        // Adds the entry or empties an existing one. The file exists from here on, even before its
        // first write, so a failed save has to remove it.
        files[path].clear();
        return std::make_unique<disk_file_t>(path, this);
    }
    bool remove(const char* path) override { return files.erase(path) != 0; }
    bool stat(const char* path, fs_stat_t* out) override
    {
        // Only files are looked up: a path in folders is reported as missing.
        if (!files.count(path))
            return false;
        if (out)
            *out = {FS_ENTRY_FILE, 0, files[path].size()};
        return true;
    }
    bool make_directory(const char* path) override
    {
        // Just recorded for the tests; create() does not ask whether the folder exists. Repeated
        // calls leave one entry in the set.
        folders.insert(path);
        return true;
    }
    bool rename(const char* from, const char* to) override
    {
        auto found = files.find(from);
        if (found == files.end())
            return false;
        // Replaces any file already at the new path. Inserting into a std::map leaves found valid,
        // so its contents can be moved before the old entry is erased.
        files[to] = std::move(found->second);
        files.erase(from);
        return true;
    }
};

class screenshot_small_disk_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_root_ = fs_root_device();
        fs_set_root_device(&disk_);
        set_screenshot_counter(0);
    }
    // disk_ is destroyed with the fixture, so the root device must stop pointing at it first.
    void TearDown() override { fs_set_root_device(previous_root_); }

    small_disk_t disk_;
    test::recording_handler_t log_;
    fs_device_t* previous_root_ = nullptr;
    std::vector<uint8_t> pixels_ = test_pixels(64, 64);
};

TEST_F(screenshot_small_disk_test, full_disk_leaves_no_file_and_reports_both_errors)
{
    // The 64 by 64 image has 12288 bytes of pixels, and its PNG does not fit in 100.
    disk_.capacity = 100;
    EXPECT_FALSE(save_screenshot("/home/screenshot/trovik_%05u.png", {64, 64, pixels_.data()}));
    EXPECT_TRUE(disk_.files.empty());
    EXPECT_EQ(disk_.folders, std::set<std::string>{"/home/screenshot"});

    std::vector<std::string> errors;
    for (const auto& [text, level] : log_.messages)
        if (level == LOG_ERROR)
            errors.push_back(text);
    // The order matters: the PNG writer reports the refused write first, then the save reports the
    // image it gave up.
    EXPECT_EQ(errors, (std::vector<std::string>{"[png] Error writing screenshot file.",
                                                 "Error writing screenshot image '/home/screenshot/trovik_00000.png'."}));

    // Room again: the next number is taken and the file is whole.
    disk_.capacity = UINT64_MAX;
    ASSERT_TRUE(save_screenshot("/home/screenshot/trovik_%05u.png", {64, 64, pixels_.data()}));
    ASSERT_EQ(disk_.files.size(), 1u);
    // The failed attempt used up number 0, although no file bears it.
    EXPECT_EQ(disk_.files.begin()->first, "/home/screenshot/trovik_00001.png");
    const std::string& png = disk_.files.begin()->second;
    // Must stop the test if it fails, because the signature check below reads eight bytes.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png_sig_cmp(reinterpret_cast<png_const_bytep>(png.data()), 0, 8), 0);
}

TEST_F(screenshot_small_disk_test, file_that_cannot_be_created_is_reported)
{
    disk_.refuse_create = true;
    // The device refuses before it adds an entry, so there is nothing to remove and the map stays
    // empty.
    EXPECT_FALSE(save_screenshot("/home/screenshot/trovik_%05u.png", {64, 64, pixels_.data()}));
    EXPECT_TRUE(log_.has("Unable to create screenshot file '/home/screenshot/trovik_00000.png'.", LOG_ERROR));
    EXPECT_TRUE(disk_.files.empty());
}

}  // namespace
}  // namespace zarel
