/*
 * Checks how Targa, DDS and PNG files become image records: a header with size, format and level
 * count, followed by the pixels. Most tests write bytes into a temporary folder and request the
 * file from a memory server, so the path runs through file system, resource manager and decoder as
 * one. A file that cannot be decoded still yields a valid record, a single magenta pixel, and
 * tests of broken input check that along with the logged message. Other tests call the size, flip,
 * write and decode functions directly.
 */
#include "render/image_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image_test_support.h"
#include "render/image_units.h"
#include "support/temp_folder.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// The explicit length is needed because the second byte is zero; built from the bare literal, the
// string would end after one byte.
const std::string magenta("\xFF\x00\xFF\xFF", 4);

// A memory server whose loaders decode the images of a temporary folder.
class image_test : public testing::Test {
protected:
    // Each step needs the one before it: the device takes the started file system's I/O, the
    // server's resources are read through the root device, and the loaders attach to the server's
    // manager.
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(4u << 20);
        images_ = std::make_unique<image_loaders_t>(&server_->manager());
    }
    // Undoes SetUp in reverse. The items are released while their server still exists, the loaders
    // go before the manager they were given, and the root device is unset before it is destroyed.
    void TearDown() override
    {
        for (c_item_t* item : held_)
            item->release_reference();
        images_.reset();
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    // Loads the bytes as an image and answers its record.
    const image_record_t& load(const std::string& name, const std::string& bytes)
    {
        // The name becomes both the file and the resource path, with a slash in front. Tests with
        // several cases number their names, so that each case loads a file of its own and its log
        // message can be told apart.
        folder_.put(name, bytes);
        return load_existing(name);
    }
    // Also serves for files that do not exist or that a test wrote itself. The reference obtained
    // here is handed to held_ and released in TearDown. The returned record lies inside the item's
    // data block, so a caller must fetch it again after anything that moves or replaces that
    // block.
    const image_record_t& load_existing(const std::string& name)
    {
        resource_request_t request;
        request.mode = 7;
        // The request stores a bare pointer to the characters, so this string has to outlive the
        // call to get_resource.
        const std::string path = "/" + name;
        request.name = path.c_str();
        c_item_t* item = server_->manager().get_resource(request);
        EXPECT_NE(item, nullptr);
        EXPECT_TRUE(item->has_flag(item_memory_valid));
        EXPECT_EQ(item->fix_count, 0);
        held_.push_back(item);
        return *static_cast<const image_record_t*>(item->data);
    }
    // The size comes from the caller and is not checked against the record. This lets tests look
    // beyond the last level, but they must not ask for more than the file supplied.
    static std::string pixels(const image_record_t& record, size_t size)
    {
        return std::string(reinterpret_cast<const char*>(record.pixels), size);
    }
    void expect_fallback(const image_record_t& record)
    {
        EXPECT_EQ(record.width, 1);
        EXPECT_EQ(record.height, 1);
        EXPECT_EQ(record.format, int32_t(hbmp_rgba8));
        EXPECT_EQ(pixels(record, 4), magenta);
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<image_loaders_t> images_;
    // Items whose reference the test still owes. An item that a test releases by hand must not be
    // in here, or it would be released twice.
    std::vector<c_item_t*> held_;
};

TEST_F(image_test, the_loaders_choose_the_image_classes_by_extension)
{
    // The match is case-sensitive and looks at the end of the name: ".TGA" and ".tga.txt" both go
    // to the plain class.
    const struct {
        const char* name;
        const unit_descriptor_t* descriptor;
    } cases[] = {{"/a.dds", &dds_u::descriptor}, {"/a.png", &png_u::descriptor}, {"/a.tga", &targa_u::descriptor},
                 {"/a.TGA", &plain_u::descriptor}, {"/a.tga.txt", &plain_u::descriptor}};
    for (const auto& c : cases)
        EXPECT_EQ(server_->manager().guess_class(c.name), c.descriptor) << c.name;
}

// ---- Targa ----

struct tga_case_t {
    const char* label;
    test::tga_image_t image;
    std::string data;
    int32_t format;
    // Its length also decides how many bytes are compared, so it should cover the whole image.
    std::string expected;
};

TEST_F(image_test, targa_files_decode_to_known_pixels)
{
    // The two rows of a 2 x 2 image with three bytes a pixel. Without descriptor bit 0x20 the
    // file's first row is the bottom one, so the decoded image has them the other way round.
    const std::string top("\x01\x02\x03\x04\x05\x06", 6), bottom("\x07\x08\x09\x0A\x0B\x0C", 6);
    test::tga_image_t bottom_first;
    bottom_first.descriptor = 0;
    test::tga_image_t rle;
    // In run-length data a packet byte with the top bit set repeats one pixel, and otherwise
    // literal pixels follow; the low seven bits plus one are the count. So 0x83 is a run of four,
    // while 0x81 followed later by 0x01 is a run of two and then two literals.
    rle.type = 10;
    test::tga_image_t rle32 = rle;
    rle32.depth = 32;
    rle32.descriptor = 0x28;
    test::tga_image_t mapped;
    mapped.type = 1;
    mapped.depth = 8;
    mapped.map_entry_bits = 24;
    // Three entries of three bytes, so index 2 stands for 30 31 32. The id text lies between the
    // header and the map, and the decoder must skip it to find the right entries.
    mapped.map = std::string("\x10\x11\x12\x20\x21\x22\x30\x31\x32", 9);
    mapped.id = "id!";
    test::tga_image_t mapped_rle = mapped;
    mapped_rle.type = 9;
    test::tga_image_t grey;
    grey.type = 3;
    grey.depth = 8;

    const tga_case_t cases[] = {
        {"true colour, top first", {}, top + bottom, hbmp_bgr8, top + bottom},
        {"true colour, bottom first", bottom_first, top + bottom, hbmp_bgr8, bottom + top},
        {"one run of four", rle, std::string("\x83\xAA\xBB\xCC", 4), hbmp_bgr8,
         "\xAA\xBB\xCC\xAA\xBB\xCC\xAA\xBB\xCC\xAA\xBB\xCC"},
        {"run and literals", rle, std::string("\x81\x01\x02\x03\x01\x04\x05\x06\x07\x08\x09", 11), hbmp_bgr8,
         std::string("\x01\x02\x03\x01\x02\x03\x04\x05\x06\x07\x08\x09", 12)},
        {"32-bit runs, top first", rle32, std::string("\x81\x01\x02\x03\x04\x81\x05\x06\x07\x08", 10), hbmp_bgra8,
         std::string("\x01\x02\x03\x04\x01\x02\x03\x04\x05\x06\x07\x08\x05\x06\x07\x08", 16)},
        {"colour-mapped", mapped, std::string("\x00\x01\x02\x00", 4), hbmp_bgr8,
         std::string("\x10\x11\x12\x20\x21\x22\x30\x31\x32\x10\x11\x12", 12)},
        {"colour-mapped runs", mapped_rle, std::string("\x83\x02", 2), hbmp_bgr8,
         std::string("\x30\x31\x32\x30\x31\x32\x30\x31\x32\x30\x31\x32", 12)},
        {"grey", grey, std::string("\x01\x02\x03\x04", 4), hbmp_a8, std::string("\x01\x02\x03\x04", 4)},
    };
    int index = 0;
    for (const tga_case_t& c : cases) {
        const std::string& want = c.expected;
        const image_record_t& record = load("t" + std::to_string(index++) + ".tga", test::make_tga(c.image, c.data));
        EXPECT_EQ(record.width, c.image.width) << c.label;
        EXPECT_EQ(record.height, c.image.height) << c.label;
        EXPECT_EQ(record.depth, 1) << c.label;
        EXPECT_EQ(record.mip_count, 1) << c.label;
        EXPECT_EQ(record.format, c.format) << c.label;
        EXPECT_EQ(pixels(record, want.size()), want) << c.label;
    }
}

// The descriptor's bit 0x20 alone decides whether a large image is turned.
TEST_F(image_test, targa_rows_are_flipped_unless_stored_top_first)
{
    test::tga_image_t image;
    image.width = 256;
    image.height = 128;
    image.depth = 32;
    std::string data(256 * 128 * 4, '\0');
    // Each row is filled with its own number, which fits a byte as there are 128 rows. The first
    // and last bytes then tell the orientation: 127 and 0 when turned, 0 and 127 when not.
    for (size_t row = 0; row < 128; ++row)
        std::memset(&data[row * 256 * 4], int(row), 256 * 4);
    for (uint8_t descriptor : {uint8_t(0x08), uint8_t(0x28)}) {
        image.descriptor = descriptor;
        const image_record_t& record = load("big" + std::to_string(descriptor) + ".tga", test::make_tga(image, data));
        ASSERT_EQ(record.format, int32_t(hbmp_bgra8));
        const uint8_t first_row = descriptor == 0x08 ? 127 : 0;
        EXPECT_EQ(record.pixels[0], first_row);
        EXPECT_EQ(record.pixels[256 * 4 * 128 - 1], 127 - first_row);
    }
}

TEST_F(image_test, broken_targa_files_fall_back_to_magenta)
{
    // The handler has to exist before the first load, since the messages are checked after the
    // decoder has logged them.
    test::recording_handler_t log;
    test::tga_image_t npot;
    npot.width = 100;
    npot.height = 64;
    test::tga_image_t zero;
    zero.width = 0;
    test::tga_image_t rle;
    rle.type = 10;
    test::tga_image_t mapped;
    mapped.type = 1;
    mapped.depth = 8;
    mapped.map_entry_bits = 24;
    // Six bytes make two entries of three, so index 2 in the data is the first one beyond the map.
    mapped.map = std::string(6, '\x40');
    test::tga_image_t wide_map = mapped;
    wide_map.depth = 24;
    // The header is consistent in itself, but the four-byte map entries do not fit the three-byte
    // pixels that the image declares.
    wide_map.map_entry_bits = 32;
    wide_map.map = std::string(8, '\x40');
    test::tga_image_t sixteen;
    sixteen.depth = 16;
    test::tga_image_t mapped16 = mapped;
    mapped16.map_entry_bits = 16;
    mapped16.map = std::string(4, '\x40');
    test::tga_image_t type5;
    type5.type = 5;
    test::tga_image_t grey24;
    grey24.type = 3;

    // The data sizes sit just past the limits: 11 bytes where 2 x 2 x 3 = 12 are needed, a run of
    // five (0x84) for four pixels, and a literal packet of two pixels with a single byte behind
    // it.
    const struct {
        const char* label;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"not a power of two", test::make_tga(npot, ""),
         "[tga] The image '/b0.tga' dimensions 100 x 64 are not power of two."},
        {"zero width", test::make_tga(zero, ""), "[tga] The image '/b1.tga' dimensions 0 x 2 must be non-zero."},
        {"short header", std::string(10, '\0'), "[tga] Failed to read in the image '/b2.tga'."},
        {"truncated pixels", test::make_tga({}, std::string(11, 'x')), "[tga] Failed to decode image '/b3.tga'."},
        {"run past the image", test::make_tga(rle, std::string("\x84\x01\x02\x03", 4)),
         "[tga] Failed to decode image '/b4.tga'."},
        {"truncated packets", test::make_tga(rle, std::string("\x81\x01\x02\x03\x01\x01", 6)),
         "[tga] Failed to decode image '/b5.tga'."},
        {"index beyond the map", test::make_tga(mapped, std::string("\x00\x01\x02\x00", 4)),
         "[tga] Failed to decode image '/b6.tga'."},
        {"map entries wider than the pixels", test::make_tga(wide_map, std::string(4, '\0')),
         "[tga] Failed to decode image '/b7.tga'."},
        {"16-bit pixels", test::make_tga(sixteen, std::string(8, '\0')), "[tga] Failed to decode image '/b8.tga'."},
        {"16-bit map", test::make_tga(mapped16, std::string(4, '\0')), "[tga] Failed to decode image '/b9.tga'."},
        {"unknown type", test::make_tga(type5, std::string(12, '\0')), "[tga] Failed to decode image '/b10.tga'."},
        {"grey of 24 bits", test::make_tga(grey24, std::string(12, '\0')), "[tga] Failed to decode image '/b11.tga'."},
    };
    // The expected messages contain these numbers, so a case added in the middle shifts the names
    // of all that follow; new cases belong at the end.
    int index = 0;
    for (const auto& c : cases) {
        const std::string name = "b" + std::to_string(index++) + ".tga";
        expect_fallback(load(name, c.bytes));
        EXPECT_TRUE(log.has(c.message, 3)) << c.label;
    }
    expect_fallback(load_existing("missing.tga"));
    EXPECT_TRUE(log.has("[tga] Can not load '/missing.tga'", 3));
}

TEST_F(image_test, tga_write_gives_a_file_the_loader_reads_back)
{
    const std::string rgb("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);
    std::string buffer = rgb;
    {
        // The block closes the file before it is read back, so that its size and contents are
        // complete by then.
        std::unique_ptr<file_t> file = fs_open_create("/written.tga");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(tga_write(file.get(), reinterpret_cast<uint8_t*>(&buffer[0]), 2, 2));
    }
    // The caller passes RGB and the file holds BGR, yet the buffer must come back unchanged
    // whatever the writer does with it in between.
    EXPECT_EQ(buffer, rgb);
    const std::string bytes = test::read_text_file(folder_ / "written.tga");
    ASSERT_EQ(bytes.size(), 18u + 12u);
    // The header states type 2, a size of 2 x 2, 24 bits (0x18) and rows stored top first (0x20),
    // which is why the loader does not turn the image on the way back.
    EXPECT_EQ(bytes.substr(0, 18), std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\x20", 18));
    const image_record_t& record = load_existing("written.tga");
    EXPECT_EQ(record.format, int32_t(hbmp_bgr8));
    // The first pixel 01 02 03 reads as 03 02 01, and since the format is BGR it is still the same
    // colour.
    EXPECT_EQ(pixels(record, 12), std::string("\x03\x02\x01\x06\x05\x04\x09\x08\x07\x0C\x0B\x0A", 12));

    // A size the 16-bit header cannot hold is refused before anything is
    // written (the pixels are never looked at).
    test::recording_handler_t log;
    for (const auto& [width, height] : {std::pair{65536u, 1u}, std::pair{1u, 65536u}}) {
        std::unique_ptr<file_t> file = fs_open_create("/huge.tga");
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(tga_write(file.get(), nullptr, width, height));
        EXPECT_EQ(file->get_size(), 0u);
    }
    EXPECT_TRUE(log.has("[tga] Can not write a 65536 x 1 image: sizes above 65535 do not fit the file.", 3));
    EXPECT_TRUE(log.has("[tga] Can not write a 1 x 65536 image: sizes above 65535 do not fit the file.", 3));
}

// A locked image is decoded again in its own block; a new size cannot be.
TEST_F(image_test, a_locked_targa_reloads_in_place)
{
    folder_.put("r.tga", test::make_tga({}, std::string(12, '\x11')));
    resource_request_t request;
    request.mode = 7;
    request.name = "/r.tga";
    c_item_t* item = server_->manager().get_resource(request);
    ASSERT_NE(item, nullptr);
    held_.push_back(item);
    // While the lock is held the block must stay where it is, which makes it valid to keep using
    // this pointer across the next two reloads.
    auto* record = static_cast<image_record_t*>(item->lock_data());
    folder_.put("r.tga", test::make_tga({}, std::string(12, '\x22')));
    EXPECT_EQ(item->reload(), reload_done);
    EXPECT_EQ(item->data, static_cast<void*>(record));
    EXPECT_EQ(record->pixels[0], 0x22);
    test::tga_image_t larger;
    // At 4 x 2 the image needs 24 bytes of pixels instead of 12. The locked block cannot be
    // exchanged for a larger one, so the reload fails and the earlier pixels, 0x22, must survive.
    larger.width = 4;
    folder_.put("r.tga", test::make_tga(larger, std::string(24, '\x33')));
    EXPECT_EQ(item->reload(), reload_failed);
    EXPECT_EQ(record->pixels[0], 0x22);
    item->unlock_data();
    EXPECT_EQ(item->fix_count, 0);
    EXPECT_EQ(item->reload(), reload_done);
    // Once unlocked, the item may get a new block, so the record is read through the item again
    // and not through the old pointer.
    EXPECT_EQ(static_cast<image_record_t*>(item->data)->width, 4);
}

// Compaction moves image blocks; the record's pixel pointer moves with them.
TEST_F(image_test, a_moved_image_block_keeps_its_pixels)
{
    folder_.put("first.tga", test::make_tga({}, std::string(12, '\x01')));
    folder_.put("second.tga", test::make_tga({}, std::string(12, '\x02')));
    resource_request_t request;
    request.mode = 7;
    request.name = "/first.tga";
    c_item_t* first = server_->manager().get_resource(request);
    request.name = "/second.tga";
    c_item_t* second = server_->manager().get_resource(request);
    ASSERT_TRUE(first && second);
    // Only the second item is handed to TearDown; the reference to the first is given back below,
    // to open a gap in memory.
    held_.push_back(second);
    const void* before = second->data;
    first->release_reference();
    server_->manager().flush(nullptr);
    // Flushing drops the released first image and defragmenting closes the gap, which moves the
    // second. The assertion after it makes sure a move took place, since the pixel pointer checks
    // would prove nothing otherwise.
    server_->manager().defragment(defragment_all);
    ASSERT_NE(second->data, before);
    const auto* record = static_cast<const image_record_t*>(second->data);
    // The pixels directly follow the record, so the pointer stored inside the block must be
    // adjusted whenever the block moves; left alone it would still point at the old place.
    EXPECT_EQ(record->pixels, static_cast<const uint8_t*>(second->data) + sizeof(image_record_t));
    EXPECT_EQ(pixels(*record, 12), std::string(12, '\x02'));
}

// ---- DDS ----

TEST_F(image_test, dds_levels_are_kept_byte_for_byte)
{
    test::dds_image_t dxt;
    dxt.flags = 0x1000 | 0x2 | 0x4 | 0x20000;
    dxt.width = 64;
    dxt.height = 64;
    dxt.mip_count = 7;
    dxt.fourcc = "DXT5";
    dxt.pixel_flags = 0x4;
    std::string data;
    // Serves only to ask image_mip_size for the level sizes. The seven levels take 4096, 1024,
    // 256, 64, 16, 16 and 16 bytes, 5488 in all.
    image_record_t shape{};
    shape.width = 64;
    shape.height = 64;
    shape.format = hbmp_dxt5;
    for (uint32_t level = 0; level < 7; ++level)
        for (uint64_t i = 0; i < image_mip_size(level, shape); ++i)
            data += char(level * 31 + i);
    // Bytes after the last level must be kept as well, and the comparison below includes them.
    data += "tail";
    const image_record_t& record = load("d.dds", test::make_dds(dxt, data));
    EXPECT_EQ(record.format, int32_t(hbmp_dxt5));
    EXPECT_EQ(record.width, 64);
    EXPECT_EQ(record.mip_count, 7);
    EXPECT_EQ(pixels(record, data.size()), data);
    // Level 3 is 8 x 8, four blocks of 16 bytes; level 6 is a single pixel and still takes one
    // whole block.
    EXPECT_EQ(image_mip_size(3, record), 64u);
    EXPECT_EQ(image_mip_size(6, record), 16u);
}

// A 6 x 6 DXT1 chain (levels 6, 3 and 1 of 4, 1 and 1 blocks) is read at
// the offsets of whole blocks; one byte short, its last level is not there.
TEST_F(image_test, odd_sized_dxt_levels_hold_whole_blocks)
{
    test::dds_image_t dxt;
    dxt.flags = 0x1000 | 0x2 | 0x4 | 0x20000;
    dxt.width = 6;
    dxt.height = 6;
    dxt.mip_count = 3;
    dxt.fourcc = "DXT1";
    dxt.pixel_flags = 0x4;
    const std::string data = std::string(32, 'a') + std::string(8, 'b') + std::string(8, 'c');
    const image_record_t& record = load("odd.dds", test::make_dds(dxt, data));
    ASSERT_EQ(record.mip_count, 3);
    EXPECT_EQ(image_mip_size(0, record), 32u);
    // Level 0 takes 32 bytes and level 1 takes 8, so the last level starts at byte 40. Sizes
    // counted by pixels instead of blocks would land elsewhere.
    EXPECT_EQ(record.pixels[32 + 8], 'c');
    const dds_header_t header = dds_read_header(reinterpret_cast<const uint8_t*>(test::make_dds(dxt, "").data()));
    // All 48 bytes give three levels, 47 give two, and 31 do not even hold the first.
    EXPECT_EQ(dds_levels_present(header, data.size()), 3u);
    EXPECT_EQ(dds_levels_present(header, data.size() - 1), 2u);
    EXPECT_EQ(dds_levels_present(header, 31), 0u);
}

TEST_F(image_test, dds_formats_follow_the_header)
{
    // Both helpers take the image by value and return the changed copy, so the base images can be
    // shared by many rows of the table.
    auto masks = [](test::dds_image_t image, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        image.masks[0] = r;
        image.masks[1] = g;
        image.masks[2] = b;
        image.masks[3] = a;
        return image;
    };
    auto bits = [](test::dds_image_t image, uint32_t count) {
        image.bit_count = count;
        return image;
    };
    test::dds_image_t rgb;
    rgb.pixel_flags = 0x40;
    rgb.bit_count = 24;
    test::dds_image_t rgb32 = bits(rgb, 32);
    test::dds_image_t rgba = rgb32;
    rgba.pixel_flags = 0x41;
    test::dds_image_t alpha;
    alpha.pixel_flags = 0x2;
    alpha.bit_count = 8;
    test::dds_image_t lum;
    lum.pixel_flags = 0x20000;
    lum.bit_count = 8;
    test::dds_image_t lum_alpha;
    lum_alpha.pixel_flags = 0x20000 | 0x1;
    lum_alpha.bit_count = 16;
    test::dds_image_t four;
    four.flags = 0x1000 | 0x2 | 0x4 | 0x20000;
    four.pixel_flags = 0x4;
    // A count of zero must still load as one level, which the loop checks for the accepted
    // formats.
    four.mip_count = 0;
    auto fourcc = [&](const char* code) {
        test::dds_image_t image = four;
        image.fourcc = code;
        return image;
    };
    test::dds_image_t no_format_flag = rgb;
    no_format_flag.flags = 0;

    // Exactly one 4 x 4 image of four bytes a pixel. Smaller formats leave bytes over, and those
    // too must come through unchanged.
    const std::string data(64, '\x5A');
    std::string opaque = data;
    // Alpha is the fourth byte in both RGBA and BGRA order, so one expected string serves both
    // cases.
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = '\xFF';
    // A format of hbmp_none marks a file to be refused, and its pixel pointer is null because
    // nothing is compared. An alpha mask counts only together with the alpha flag: the 24-bit row
    // that sets the mask without the flag is accepted as BGR.
    const struct {
        const char* label;
        test::dds_image_t image;
        int32_t format;
        const std::string* pixels;
    } cases[] = {
        {"A8R8G8B8", masks(rgba, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), hbmp_bgra8, &data},
        {"A8B8G8R8", masks(rgba, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), hbmp_rgba8, &data},
        {"alpha mask wrong", masks(rgba, 0xFF0000, 0xFF00, 0xFF, 0xFF), hbmp_none, nullptr},
        {"R8G8B8 without alpha flag", masks(rgb, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), hbmp_bgr8, &data},
        {"B8G8R8", masks(rgb, 0xFF, 0xFF00, 0xFF0000, 0), hbmp_rgb8, &data},
        // Four bytes a pixel without alpha: the unused byte becomes opaque.
        {"X8R8G8B8", masks(rgb32, 0xFF0000, 0xFF00, 0xFF, 0), hbmp_bgra8, &opaque},
        {"X8B8G8R8", masks(rgb32, 0xFF, 0xFF00, 0xFF0000, 0), hbmp_rgba8, &opaque},
        {"A8", masks(alpha, 0, 0, 0, 0xFF), hbmp_a8, &data},
        {"L8", masks(lum, 0xFF, 0, 0, 0), hbmp_l8, &data},
        {"A8L8", masks(lum_alpha, 0xFF, 0, 0, 0xFF00), hbmp_la8, &data},
        {"DXT1", fourcc("DXT1"), hbmp_dxt1, &data},
        {"DXT3", fourcc("DXT3"), hbmp_dxt3, &data},
        {"DXT2", fourcc("DXT2"), hbmp_none, nullptr},
        {"dxt1", fourcc("dxt1"), hbmp_none, nullptr},
        {"no pixel format flag", masks(no_format_flag, 0xFF0000, 0xFF00, 0xFF, 0), hbmp_none, nullptr},
        // The bit count must be the format's pixel size.
        {"A8R8G8B8 of 24 bits", masks(bits(rgba, 24), 0xFF0000, 0xFF00, 0xFF, 0xFF000000), hbmp_none, nullptr},
        {"R8G8B8 of 16 bits", masks(bits(rgb, 16), 0xFF0000, 0xFF00, 0xFF, 0), hbmp_none, nullptr},
        {"R8G8B8 without a bit count", masks(bits(rgb, 0), 0xFF0000, 0xFF00, 0xFF, 0), hbmp_none, nullptr},
        {"A8 of 16 bits", masks(bits(alpha, 16), 0, 0, 0, 0xFF), hbmp_none, nullptr},
        {"L8 of 32 bits", masks(bits(lum, 32), 0xFF, 0, 0, 0), hbmp_none, nullptr},
        {"A8L8 of 8 bits", masks(bits(lum_alpha, 8), 0xFF, 0, 0, 0xFF00), hbmp_none, nullptr},
    };
    test::recording_handler_t log;
    int index = 0;
    for (const auto& c : cases) {
        const std::string name = "f" + std::to_string(index++) + ".dds";
        const image_record_t& record = load(name, test::make_dds(c.image, data));
        if (c.format == hbmp_none) {
            expect_fallback(record);
            EXPECT_TRUE(log.has("[dds] Incompatible image type '/" + name + "'", 3)) << c.label;
            continue;
        }
        EXPECT_EQ(record.format, c.format) << c.label;
        EXPECT_EQ(record.mip_count, 1) << c.label;
        EXPECT_EQ(pixels(record, 64), *c.pixels) << c.label;
    }

    // Every level of a 32-bit file without alpha is made opaque, and the
    // bytes after the last level stay as the file holds them.
    test::dds_image_t levels = masks(rgb32, 0xFF0000, 0xFF00, 0xFF, 0);
    levels.mip_count = 2;
    // The second level is 2 x 2, or 16 bytes. In the tail the fourth byte is a letter, so filling
    // in alpha beyond the last level would be noticed.
    const std::string two_levels = data + std::string(16, '\x5A') + "tail";
    const image_record_t& record = load("levels.dds", test::make_dds(levels, two_levels));
    ASSERT_EQ(record.mip_count, 2);
    EXPECT_EQ(pixels(record, two_levels.size()), opaque + opaque.substr(0, 16) + "tail");
    // The decoder of whole files reads the same.
    const std::string file = test::make_dds(levels, two_levels);
    // The decoder asks the sink for its memory and builds the record at the start of it. The
    // vector owns that memory, so the result can be read as long as the sink lives.
    struct vector_sink_t final : image_sink_t {
        uint8_t* alloc(uint32_t size) override
        {
            block.assign(size, 0);
            return block.data();
        }
        std::vector<uint8_t> block;
    } sink;
    ASSERT_TRUE(dds_decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "levels.dds", sink));
    EXPECT_EQ(pixels(*reinterpret_cast<const image_record_t*>(sink.block.data()), two_levels.size()),
              opaque + opaque.substr(0, 16) + "tail");
}

// The back ends read every level the record counts: a level the file does
// not hold is not counted, and a file without its first level is refused.
TEST_F(image_test, dds_data_shorter_than_the_header_states)
{
    test::recording_handler_t log;
    test::dds_image_t dxt;
    // An 8 x 8 DXT1 chain takes 32, 8, 8 and 8 bytes. With 40 bytes two of the four stated levels
    // are there; with 31 not even the first is, and the file is refused.
    dxt.pixel_flags = 0x4;
    dxt.fourcc = "DXT1";
    dxt.width = 8;
    dxt.height = 8;
    dxt.mip_count = 4;
    EXPECT_EQ(load("two.dds", test::make_dds(dxt, std::string(32 + 8, 'x'))).mip_count, 2);
    expect_fallback(load("none.dds", test::make_dds(dxt, std::string(31, 'x'))));
    EXPECT_TRUE(log.has("[dds] The image '/none.dds' holds less pixel data than its header states.", 3));
    expect_fallback(load("short.dds", std::string(100, '\0')));
    EXPECT_TRUE(log.has("[dds] Can not load '/short.dds'", 3));
    // Kept in 16 bits, 70000 would wrap to 4464, whose first level of 1116 x 2 blocks needs only
    // 17856 bytes and would fit the 65536 given. The full width needs 280000, so the image must
    // fall back.
    dxt.width = 70000;
    expect_fallback(load("wide.dds", test::make_dds(dxt, std::string(1 << 16, 'x'))));
}

TEST(image_mip_size, levels_of_each_kind_of_format)
{
    // Sizes shrink by half per level but not below one pixel, even at level 40, where a plain
    // 32-bit shift would be undefined. Compressed levels round up to 4 x 4 blocks: 5 x 9 is 2 x 3
    // blocks of 16 bytes, 96. The depth format has no size here and gives 0.
    const struct {
        uint16_t width, height;
        int32_t format;
        uint32_t level;
        uint64_t size;
    } cases[] = {
        {64, 64, hbmp_dxt5, 3, 64}, {64, 64, hbmp_dxt5, 6, 16}, {64, 64, hbmp_dxt5, 40, 16},
        {2, 2, hbmp_dxt1, 0, 8},    {16, 8, hbmp_dxt3, 1, 32},  {4, 2, hbmp_rgb8, 1, 6},
        {4, 2, hbmp_la8, 0, 16},    {4, 4, hbmp_depth24, 0, 0},
        // Partial blocks count whole, as the drivers count them.
        {6, 6, hbmp_dxt1, 0, 32},   {8, 6, hbmp_dxt1, 0, 32},   {6, 6, hbmp_dxt5, 1, 16},
        {5, 9, hbmp_dxt3, 0, 96},   {5, 9, hbmp_dxt3, 1, 16},   {13, 3, hbmp_dxt1, 0, 32},
    };
    for (const auto& c : cases) {
        image_record_t record{};
        record.width = c.width;
        record.height = c.height;
        record.format = c.format;
        EXPECT_EQ(image_mip_size(c.level, record), c.size) << c.width << "x" << c.height << " level " << c.level;
    }
}

TEST(flip_image_rows, swaps_rows_of_the_plain_formats_only)
{
    std::string rows("abcdef");
    // The second argument is the number of rows and the last the width in pixels. Three rows of
    // one two-byte pixel stay as they are, because this format is not flipped.
    flip_image_rows(reinterpret_cast<uint8_t*>(&rows[0]), 3, hbmp_la8, 1);
    EXPECT_EQ(rows, "abcdef");
    // With one byte a pixel the rows are ab, cd and ef: the outer two change places and the middle
    // one stays.
    flip_image_rows(reinterpret_cast<uint8_t*>(&rows[0]), 3, hbmp_a8, 2);
    EXPECT_EQ(rows, "efcdab");
}

// ---- PNG ----

TEST_F(image_test, png_files_decode_by_colour_type)
{
    test::png_image_t grey;
    test::png_image_t grey_alpha;
    grey_alpha.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    test::png_image_t rgb;
    rgb.colour_type = PNG_COLOR_TYPE_RGB;
    test::png_image_t rgba;
    rgba.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    test::png_image_t palette;
    palette.colour_type = PNG_COLOR_TYPE_PALETTE;
    // Two entries of three bytes: index 0 is 0A 0B 0C and index 1 is 14 15 16.
    palette.palette = {10, 11, 12, 20, 21, 22};
    test::png_image_t palette_alpha = palette;
    // Only entry 0 is given an alpha value. Entry 1 must come out opaque, and the mere presence of
    // the list turns the result from RGB into RGBA.
    palette_alpha.transparency = {0x80};
    test::png_image_t grey_1bit;
    // A row of two pixels uses the top two bits of its byte, so 0x80 decodes to FF 00 and 0x40 to
    // 00 FF: single bits are stretched to the full range.
    grey_1bit.bit_depth = 1;
    test::png_image_t rgb16 = rgb;
    // Samples are stored high byte first and reduced to that byte, so the pairs aA, bB and cC
    // become a, b and c.
    rgb16.bit_depth = 16;

    const struct {
        const char* label;
        test::png_image_t image;
        std::vector<std::string> rows;
        int32_t format;
        std::string expected;
    } cases[] = {
        {"grey", grey, {"\x01\x02", "\x03\x04"}, hbmp_a8, "\x01\x02\x03\x04"},
        {"grey with alpha", grey_alpha, {"\x01\x02\x03\x04", "\x05\x06\x07\x08"}, hbmp_la8,
         "\x01\x02\x03\x04\x05\x06\x07\x08"},
        {"rgb", rgb, {"abcdef", "ghijkl"}, hbmp_rgb8, "abcdefghijkl"},
        {"rgba", rgba, {"abcdefgh", "ijklmnop"}, hbmp_rgba8, "abcdefghijklmnop"},
        {"palette", palette, {std::string("\x01\x00", 2), std::string("\x00\x01", 2)}, hbmp_rgb8,
         std::string("\x14\x15\x16\x0A\x0B\x0C\x0A\x0B\x0C\x14\x15\x16", 12)},
        {"palette with transparency", palette_alpha, {std::string("\x01\x00", 2), std::string("\x00\x01", 2)},
         hbmp_rgba8, std::string("\x14\x15\x16\xFF\x0A\x0B\x0C\x80\x0A\x0B\x0C\x80\x14\x15\x16\xFF", 16)},
        {"1-bit grey", grey_1bit, {"\x80", "\x40"}, hbmp_a8, std::string("\xFF\x00\x00\xFF", 4)},
        {"16-bit rgb", rgb16, {"aAbBcCdDeEfF", "gGhHiIjJkKlL"}, hbmp_rgb8, "abcdefghijkl"},
    };
    int index = 0;
    for (const auto& c : cases) {
        const image_record_t& record = load("p" + std::to_string(index++) + ".png", test::make_png(c.image, c.rows));
        EXPECT_EQ(record.width, 2) << c.label;
        EXPECT_EQ(record.height, 2) << c.label;
        EXPECT_EQ(record.mip_count, 1) << c.label;
        EXPECT_EQ(record.format, c.format) << c.label;
        EXPECT_EQ(pixels(record, c.expected.size()), c.expected) << c.label;
    }
}

TEST_F(image_test, broken_png_files_fall_back_to_magenta)
{
    test::recording_handler_t log;
    test::png_image_t rgb;
    rgb.colour_type = PNG_COLOR_TYPE_RGB;
    // One well-formed file is the base for the damaged ones below, so each failure comes from the
    // damage alone.
    const std::string good = test::make_png(rgb, {"abcdef", "ghijkl"});
    // Four bytes are fewer than the eight of a PNG signature, so this fails on reading. The text
    // file below is long enough and fails on the comparison instead.
    expect_fallback(load("short.png", "\x89PNG"));
    EXPECT_TRUE(log.has("[png] Unable to read '/short.png' header.", 3));
    expect_fallback(load("text.png", "this is no image at all"));
    EXPECT_TRUE(log.has("[png] File '/text.png' is not recognized as a PNG file", 3));
    expect_fallback(load("cut.png", good.substr(0, good.size() - 20)));
    EXPECT_TRUE(log.has("[png] error reading image file /cut.png", 3));
    expect_fallback(load_existing("missing.png"));
    EXPECT_TRUE(log.has("[png] Can not load '/missing.png'", 3));
    std::string bad_crc = good;
    // Flips bits of one byte while the length and the signature stay right, so the damage can only
    // be found while decoding the contents. Here the test asks for the magenta pixel but for no
    // particular message.
    bad_crc[bad_crc.size() - 30] ^= 0x55;
    expect_fallback(load("crc.png", bad_crc));
}

}  // namespace
}  // namespace zarel
