/*
 * Checks texture objects from file to data block: small .tobj and Targa files are written to a
 * temporary folder, loaded through the memory manager, and the resulting header, image slots,
 * sizes and messages are compared. A texture object holds references to the image items it names,
 * so many tests read the images' reference counts to see when those are taken and given back.
 * Other tests make objects in memory, reload them, or swap their images, and use item_hw_valid to
 * see when a hardware copy is declared stale. Releasing an object that came from a file leaves it
 * in the manager until a flush, while the render targets made in memory go with their last
 * reference.
 */
#include "render/texture_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image_test_support.h"
#include "render/image_units.h"
#include "support/temp_folder.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// The level the recording handler must have seen beside the text of each load failure.
constexpr int error_level = 3;

// The iterator pair keeps zero bytes, which the binary header and name lengths contain; going
// through a C string would cut the file at the first one.
std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A memory server over the temporary folder as the file system's root, with
// the texture object loader and a not-found texture object naming a 2 x 2
// image.
class texture_object_test : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the loaders register with a manager the server owns, and files can be
        // requested only once the root device is set. TearDown undoes the steps in reverse.
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(256u << 10);
        images_ = std::make_unique<image_loaders_t>(&server_->manager());
        ASSERT_TRUE(manager().register_loader(&loader_));
        put_image("system/notfound/nf.tga", 2, 2);
        put_tobj("system/notfound/notfound.tobj", header_of(tobj_map_2d), {"/system/notfound/nf.tga"});
    }
    void TearDown() override
    {
        // Items are flushed while their loaders and the root still exist. The loader is a member
        // registered by address, so it is taken out before the server that knows it is destroyed.
        manager().flush(nullptr);
        manager().unregister_loader(&loader_);
        images_.reset();
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    memory_manager_t& manager() { return server_->manager(); }
    static tobj_header_t header_of(int8_t map_type)
    {
        // The other fields keep the defaults of tobj_header_t.
        tobj_header_t header;
        header.map_type = map_type;
        return header;
    }
    // Names on disk have no leading slash but requests do: "t/a.tobj" written here is asked for as
    // "/t/a.tobj".
    void put_tobj(const std::string& name, const tobj_header_t& header, const std::vector<std::string>& images)
    {
        folder_.put(name, as_text(tobj_file_bytes(header, images)));
    }
    // A 24-bit Targa image, rows top first.
    void put_image(const std::string& name, uint16_t width, uint16_t height)
    {
        test::tga_image_t layout;
        layout.width = width;
        layout.height = height;
        // Three bytes a pixel, so a 4 x 2 image gets 24. The size_t comes first so that the whole
        // product is computed in that width.
        folder_.put(name, test::make_tga(layout, std::string(size_t(width) * height * 3, '\x40')));
    }
    // The caller gets a reference with the item and has to release it; the counts the tests expect
    // depend on that.
    c_item_t* get(const char* name, uint32_t mode = 7)
    {
        resource_request_t request;
        request.mode = mode;
        request.name = name;
        return manager().get_resource(request);
    }
    // The cast is unchecked, so pass only items that hold texture object data, not images.
    static texobj_data_t* data_of(c_item_t* item) { return static_cast<texobj_data_t*>(item->data); }
    static std::string image_name(c_item_t* item, uint32_t slot)
    {
        // The slot may be null, and the tests then compare a string instead of dereferencing it.
        c_item_t* image = data_of(item)->images[slot];
        return image ? image->name().c_str() : "";
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<image_loaders_t> images_;
    extension_loader_t loader_{".tobj", &r_texobj_u::descriptor};
};

// Every header byte reaches the data block as the file holds it, and the
// texture object keeps its image alive only while its data exists.
TEST_F(texture_object_test, reads_the_header_and_holds_its_image)
{
    tobj_header_t header = header_of(tobj_map_2d);
    const float border[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // The floats are copied into the header as they lie in memory; element 2 is read back as 0.75
    // below.
    std::memcpy(header.border_color, border, sizeof border);
    header.detail_bias = -2;
    header.min_filter = tobj_filter_linear;
    header.mag_filter = tobj_filter_nearest;
    header.mip_filter = tobj_filter_none;
    header.format = hbmp_l8;
    header.address_u = tobj_address_clamp;
    header.address_v = tobj_address_mirror;
    header.address_w = tobj_address_mirror_once_edge;
    header.no_anisotropy = 1;
    header.border = 1;
    header.usage = tobj_usage_sampled | tobj_usage_color_target;
    put_image("img/a.tga", 4, 2);
    std::vector<uint8_t> bytes = tobj_file_bytes(header, {"/img/a.tga"});
    // Bytes after the last name must neither fail the load nor log anything.
    bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'});
    folder_.put("t/a.tobj", as_text(bytes));

    test::recording_handler_t log;
    c_item_t* item = get("/t/a.tobj");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->unit->get_descriptor(), &r_texobj_u::descriptor);
    EXPECT_EQ(item->hw_kind, int32_t(item_hw_texture_object));
    ASSERT_GE(item->data_size, sizeof(texobj_data_t));
    texobj_data_t* data = data_of(item);
    uint8_t stored[tobj_header_size];
    // Turning the stored header back into bytes compares all its fields with the file at once, so
    // a dropped or swapped one shows.
    tobj_header_to_bytes(data->header, stored);
    EXPECT_EQ(std::memcmp(stored, bytes.data(), tobj_header_size), 0);
    EXPECT_EQ(data->header.detail_bias, -2);
    EXPECT_EQ(data->header.border_color[2], 0.75f);
    EXPECT_EQ(image_name(item, 0), "/img/a.tga");
    for (uint32_t slot = 1; slot < texobj_image_slots; ++slot)
        EXPECT_EQ(data->images[slot], nullptr);
    // Loading does not measure the image: the width is still 0 here, and get_size then answers 4
    // from the image.
    EXPECT_EQ(data->width, 0u);

    uint32_t height = 0, depth = 0;
    EXPECT_EQ(r_texobj_u::get_size(data, &height, &depth), 4u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(depth, 1u);
    // The header asks for hbmp_l8, but the answer is the format of the image itself, a 24-bit
    // Targa.
    EXPECT_EQ(r_texobj_u::get_format(data), int32_t(hbmp_bgr8));
    EXPECT_TRUE(log.messages.empty()) << log.messages[0].first;

    c_item_t* image = manager().find_item("/img/a.tga");
    ASSERT_NE(image, nullptr);
    // The single reference is the texture object's own; find_item adds none, so there is nothing
    // to release for it.
    EXPECT_EQ(image->reference_count(), 1u);
    item->release_reference();
    // Only texture objects are flushed. The image stays in the manager, so its count can still be
    // read and must have dropped to 0.
    manager().flush(&r_texobj_u::descriptor);
    EXPECT_EQ(manager().find_item("/t/a.tobj"), nullptr);
    EXPECT_EQ(image->reference_count(), 0u);
}

// Every unusable file is logged and replaced by the not-found texture
// object; the item keeps the name it was asked by.
TEST_F(texture_object_test, unusable_files_fall_back_to_the_not_found_object)
{
    // Builds a header without names followed by raw bytes, which take the place of the name's
    // length and text.
    auto with_tail = [](tobj_header_t header, std::string tail) {
        return as_text(tobj_file_bytes(header, {})) + tail;
    };
    tobj_header_t wrong_version = header_of(tobj_map_2d);
    wrong_version.version = 0x70B10A02;
    // A cube map with only five names, whatever the variable is called; reading the sixth has to
    // fail.
    const std::string six = as_text(tobj_file_bytes(header_of(tobj_map_cube), {"/a", "/b", "/c", "/d", "/e"}));
    // The length is eight bytes, lowest first: 0xFFFFFFF0, with two bytes of name after it. That
    // is 16 short of 2^32, so adding it to an offset in 32 bits would wrap round and could pass a
    // bounds check. The explicit 10 keeps the zeros in the string.
    const std::string huge_length("\xF0\xFF\xFF\xFF\0\0\0\0/x", 10);
    // Cut to its low half this length would read the ten bytes that follow.
    const std::string high_half_length = std::string("\x0A\0\0\0\x01\0\0\0", 8) + "/i/abc.tga";
    // A bare header is already malformed. The one-byte tails carry the other cases past that check
    // to the one they aim at: the version, the map type, or a name too short to hold its length.
    const struct {
        const char* file;
        std::string bytes;  // empty: no file at all
        std::string message;
    } cases[] = {
        {"missing.tobj", "", "[tobj] Can not open '/t/missing.tobj'"},
        {"forty.tobj", with_tail(header_of(tobj_map_2d), ""), "[tobj] The .tobj file '/t/forty.tobj' is malformed."},
        {"version.tobj", with_tail(wrong_version, "x"),
         "[tobj] The file '/t/version.tobj' has incorrect version - found 70b10a02, expected 70b10a01."},
        {"short.tobj", with_tail(header_of(tobj_map_1d), "x"),
         "[tobj] Failed reading map name from file '/t/short.tobj'."},
        {"huge.tobj", with_tail(header_of(tobj_map_2d), huge_length),
         "[tobj] Failed reading map name from file '/t/huge.tobj'."},
        {"high.tobj", with_tail(header_of(tobj_map_2d), high_half_length),
         "[tobj] Failed reading map name from file '/t/high.tobj'."},
        {"five.tobj", six, "[tobj] Failed reading cubemap name from file '/t/five.tobj'."},
        {"rect.tobj", with_tail(header_of(tobj_map_rect), "xxxxxxxxxx"),
         "[tobj] Unexpected texture map type 3 in file '/t/rect.tobj'."},
        {"volume.tobj", with_tail(header_of(tobj_map_3d), "xxxxxxxxxx"),
         "[tobj] Unexpected texture map type 4 in file '/t/volume.tobj'."},
        {"zero.tobj", with_tail(header_of(0), "x"), "[tobj] Unexpected texture map type 0 in file '/t/zero.tobj'."},
        {"six.tobj", with_tail(header_of(6), "x"), "[tobj] Unexpected texture map type 6 in file '/t/six.tobj'."},
        {"negative.tobj", with_tail(header_of(-1), "x"),
         "[tobj] Unexpected texture map type -1 in file '/t/negative.tobj'."},
    };
    for (const auto& c : cases) {
        if (!c.bytes.empty())
            folder_.put(std::string("t/") + c.file, c.bytes);
        const std::string name = std::string("/t/") + c.file;
        test::recording_handler_t log;
        c_item_t* item = get(name.c_str());
        ASSERT_NE(item, nullptr) << c.file;
        EXPECT_TRUE(log.has(c.message, error_level)) << c.file << ": " << (log.messages.empty() ? "" : log.messages[0].first);
        EXPECT_EQ(std::string(item->name().c_str()), name);
        EXPECT_EQ(image_name(item, 0), "/system/notfound/nf.tga") << c.file;
        // The fallback image is 2 wide, so the size too shows that the item took over the
        // not-found data.
        EXPECT_EQ(r_texobj_u::get_size(data_of(item)), 2u) << c.file;
        // A later request finds the not-found data without another attempt.
        test::recording_handler_t again;
        item->release_reference();
        ASSERT_EQ(get(name.c_str()), item);
        EXPECT_TRUE(again.messages.empty()) << c.file;
        item->release_reference();
    }

    // Without the not-found file the load fails and the item has no data.
    folder_.put("system/notfound/notfound.tobj", "");
    test::recording_handler_t log;
    EXPECT_EQ(get("/t/gone.tobj"), nullptr);
    EXPECT_TRUE(log.has("[tobj] The .tobj file '/system/notfound/notfound.tobj' is malformed.", error_level));
}

TEST_F(texture_object_test, cube_maps_have_six_names)
{
    const std::vector<std::string> faces = {"/i/px.tga", "/i/nx.tga", "/i/py.tga", "/i/ny.tga", "/i/pz.tga", "/i/nz.tga"};
    // The leading slash is dropped for the path on disk.
    for (const std::string& face : faces)
        put_image(face.substr(1), 8, 8);
    put_tobj("t/cube.tobj", header_of(tobj_map_cube), faces);
    c_item_t* cube = get("/t/cube.tobj");
    ASSERT_NE(cube, nullptr);
    // Slots follow the order of the names in the file.
    for (uint32_t slot = 0; slot < texobj_image_slots; ++slot)
        EXPECT_EQ(image_name(cube, slot), faces[slot]) << slot;
    uint32_t height = 0, depth = 0;
    // All faces are 8 x 8, and a cube map reports the size of one face with a depth of 1.
    EXPECT_EQ(r_texobj_u::get_size(data_of(cube), &height, &depth), 8u);
    EXPECT_EQ(height, 8u);
    EXPECT_EQ(depth, 1u);
    cube->release_reference();
}

// A name no image loader serves leaves its slot empty; the texture object
// still loads. Naming itself must not load in a circle.
TEST_F(texture_object_test, names_that_are_no_images_leave_their_slot_empty)
{
    for (const char* name : {"/t/self.tobj", "/t/data.bin"}) {
        folder_.put("t/data.bin", "bytes");
        put_tobj("t/self.tobj", header_of(tobj_map_2d), {name});
        test::recording_handler_t log;
        c_item_t* item = get("/t/self.tobj");
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(data_of(item)->images[0], nullptr) << name;
        EXPECT_TRUE(log.has(std::string("[tobj] '") + name + "' named in '/t/self.tobj' is not an image file.",
                            error_level))
            << name;
        // With an empty slot there is nothing to measure, so the size and format are 0 rather than
        // an error.
        EXPECT_EQ(r_texobj_u::get_size(data_of(item)), 0u);
        EXPECT_EQ(r_texobj_u::get_format(data_of(item)), 0);
        item->release_reference();
        // The next round rewrites the same file; without the flush the request would find the item
        // already loaded with the first name.
        manager().flush(nullptr);
    }
}

// The cached sizes come from the first image by map type; the rectangle
// caches nothing.
TEST_F(texture_object_test, sizes_follow_the_map_type)
{
    put_image("i/wide.tga", 8, 4);
    c_item_t* image = get("/i/wide.tga");
    ASSERT_NE(image, nullptr);
    const struct {
        int8_t map_type;
        uint32_t width, height, depth;
    } cases[] = {
        {tobj_map_1d, 8, 1, 1}, {tobj_map_2d, 8, 4, 1}, {tobj_map_rect, 0, 0, 0},
        {tobj_map_3d, 8, 4, 1}, {tobj_map_cube, 8, 4, 1},
    };
    for (const auto& c : cases) {
        // The record is filled by hand, which allows map types the file loader refuses, such as
        // tobj_map_rect and tobj_map_3d.
        texobj_data_t record;
        record.header.map_type = c.map_type;
        record.images[0] = image;
        c_item_t* item = texobj_create("", record);
        ASSERT_NE(item, nullptr);
        auto* data = static_cast<texobj_data_t*>(item->lock_data());
        // Starting at 99 proves that get_size writes both outputs, even the zeros of the
        // rectangle. For the 8 x 4 image a 1D map gives 8, 1, 1: its height is not used.
        uint32_t height = 99, depth = 99;
        EXPECT_EQ(r_texobj_u::get_size(data, &height, &depth), c.width) << int(c.map_type);
        EXPECT_EQ(height, c.height) << int(c.map_type);
        EXPECT_EQ(depth, c.depth) << int(c.map_type);
        // One reference is the test's and one the new object's, so texobj_create takes its own and
        // the caller keeps the one it had.
        EXPECT_EQ(image->reference_count(), 2u);
        item->unlock_data();
        item->release_reference();
        // Releasing the created object destroys it at once and gives its image reference back,
        // with no flush needed.
        EXPECT_EQ(image->reference_count(), 1u);
    }
    image->release_reference();
}

// Targets carry their sizes and format from the creator; they are pinned and
// die with their last reference.
TEST_F(texture_object_test, render_targets_are_made_in_memory)
{
    // The filters, addresses and usage are plain numbers, so the stored values themselves are
    // checked and not just the constants' names. In the third row the usage of 2 is the
    // tobj_usage_color_target passed in. One address value serves for both u and v.
    const struct {
        c_item_t* (*make)();
        const char* name;
        int8_t map_type;
        uint32_t width, height;
        int32_t format;
        uint8_t filters, mip, address_u, address_w, no_anisotropy, usage;
    } cases[] = {
        {[] { return texobj_create_cube_target("rt.cube", 64); }, "rt.cube", tobj_map_cube, 64, 64, hbmp_rgb8, 1, 2,
         2, 2, 1, 3},
        {[] { return texobj_create_named_target("rt.scene", 320, 200); }, "rt.scene", tobj_map_2d, 320, 200,
         hbmp_rgb8, 1, 2, 2, 0, 0, 3},
        {[] { return texobj_create_target(128, 32, hbmp_rgba16f, tobj_usage_color_target); }, "anonymous",
         tobj_map_2d, 128, 32, hbmp_rgba16f, 0, 0, 0, 0, 0, 2},
        {[] { return texture_access_create_depth(256, 128); }, "anonymous", tobj_map_2d, 256, 128,
         hbmp_depth24_stencil8, 0, 0, 0, 0, 0, 5},
    };
    for (const auto& c : cases) {
        c_item_t* item = c.make();
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(std::string(item->name().c_str()), c.name);
        EXPECT_EQ(item->reference_count(), 1u) << c.name;
        // Being kept out of the LRU list means that the manager cannot evict a target, whose
        // contents no file could bring back.
        EXPECT_TRUE(item->has_flag(item_lru_disallowed)) << c.name;
        EXPECT_FALSE(item->has_flag(item_in_lru)) << c.name;
        texobj_data_t* data = data_of(item);
        EXPECT_EQ(data->header.version, tobj_version);
        EXPECT_EQ(data->header.map_type, c.map_type) << c.name;
        EXPECT_EQ(data->header.min_filter, c.filters) << c.name;
        EXPECT_EQ(data->header.mag_filter, c.filters) << c.name;
        EXPECT_EQ(data->header.mip_filter, c.mip) << c.name;
        EXPECT_EQ(data->header.address_u, c.address_u) << c.name;
        EXPECT_EQ(data->header.address_v, c.address_u) << c.name;
        EXPECT_EQ(data->header.address_w, c.address_w) << c.name;
        EXPECT_EQ(data->header.no_anisotropy, c.no_anisotropy) << c.name;
        EXPECT_EQ(data->header.usage, c.usage) << c.name;
        uint32_t height = 0, depth = 0;
        EXPECT_EQ(r_texobj_u::get_size(data, &height, &depth), c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        EXPECT_EQ(depth, 1u) << c.name;
        EXPECT_EQ(r_texobj_u::get_format(data), c.format) << c.name;
        uint32_t width = 0;
        EXPECT_TRUE(texture_access_size(item, width, height));
        EXPECT_EQ(width, c.width);
        // Counting the items works for the "anonymous" targets too, where a search by name would
        // not tell one from another.
        const uint32_t before = manager().item_count();
        item->release_reference();
        EXPECT_EQ(manager().item_count(), before - 1) << c.name;
    }

    // A second creation under a held name updates the same item.
    c_item_t* first = texobj_create_named_target("rt.again", 16, 16);
    c_item_t* second = texobj_create_named_target("rt.again", 32, 8);
    ASSERT_EQ(first, second);
    EXPECT_EQ(r_texobj_u::get_size(data_of(first)), 32u);
    // The second creation added a reference to the same item, so each of the two pointers needs
    // its own release, and the item goes only with the second.
    EXPECT_EQ(first->reference_count(), 2u);
    first->release_reference();
    second->release_reference();
    EXPECT_EQ(manager().find_item("rt.again"), nullptr);
}

TEST_F(texture_object_test, reload_reads_the_changed_file)
{
    put_image("i/small.tga", 2, 2);
    put_image("i/large.tga", 16, 4);
    put_tobj("t/r.tobj", header_of(tobj_map_2d), {"/i/small.tga"});
    c_item_t* item = get("/t/r.tobj");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(r_texobj_u::get_size(data_of(item)), 2u);
    // Set by hand in place of a real upload, so that the reload can be seen to clear it.
    item->flags |= item_hw_valid;

    put_tobj("t/r.tobj", header_of(tobj_map_2d), {"/i/large.tga"});
    EXPECT_EQ(item->reload(), reload_done);
    EXPECT_FALSE(item->has_flag(item_hw_valid));
    uint32_t height = 0;
    // The size was already asked for as 2 before the reload, so an answer of 16 shows that no
    // cached size survives the new data.
    EXPECT_EQ(r_texobj_u::get_size(data_of(item), &height), 16u);
    EXPECT_EQ(height, 4u);
    // The old image lost the object's reference but is still in the manager, since find_item
    // returns it.
    EXPECT_EQ(manager().find_item("/i/small.tga")->reference_count(), 0u);

    folder_.put("t/r.tobj", "broken");
    test::recording_handler_t log;
    // Unlike a first load, a failed reload does not fall back to the not-found object: the item
    // keeps the data and the image it had.
    EXPECT_EQ(item->reload(), reload_failed);
    EXPECT_EQ(image_name(item, 0), "/i/large.tga");
    item->release_reference();
}

// One texture object takes the other's image (the truck-light mask follows
// the beam): references move with it, and the hardware copy is made again.
TEST_F(texture_object_test, images_are_replaced_by_another_objects)
{
    put_image("i/mask.tga", 2, 2);
    put_image("i/low.tga", 8, 2);
    put_image("i/high.tga", 16, 4);
    put_tobj("t/mask.tobj", header_of(tobj_map_2d), {"/i/mask.tga"});
    put_tobj("t/low.tobj", header_of(tobj_map_2d), {"/i/low.tga"});
    put_tobj("t/high.tobj", header_of(tobj_map_2d), {"/i/high.tga"});
    c_item_t* mask = get("/t/mask.tobj");
    c_item_t* low = get("/t/low.tobj");
    c_item_t* high = get("/t/high.tobj");
    ASSERT_TRUE(mask && low && high);
    // Asking now lets the object cache its width of 2, which replace_images must discard to give 8
    // afterwards.
    EXPECT_EQ(r_texobj_u::get_size(data_of(mask)), 2u);
    mask->flags |= item_hw_valid;

    ASSERT_TRUE(r_texobj_u::replace_images(mask, low));
    EXPECT_EQ(image_name(mask, 0), "/i/low.tga");
    EXPECT_FALSE(mask->has_flag(item_hw_valid));
    EXPECT_EQ(r_texobj_u::get_size(data_of(mask)), 8u);
    EXPECT_EQ(manager().find_item("/i/mask.tga")->reference_count(), 0u);
    // The low object keeps its image and the mask adds a reference, which makes 2. Taking the high
    // image next gives that one back and leaves 1.
    EXPECT_EQ(manager().find_item("/i/low.tga")->reference_count(), 2u);
    ASSERT_TRUE(r_texobj_u::replace_images(mask, high));
    EXPECT_EQ(image_name(mask, 0), "/i/high.tga");
    EXPECT_EQ(manager().find_item("/i/low.tga")->reference_count(), 1u);

    // No source, the object itself, or an item of another kind (an image):
    // nothing changes.
    EXPECT_FALSE(r_texobj_u::replace_images(mask, nullptr));
    EXPECT_FALSE(r_texobj_u::replace_images(mask, mask));
    // The low object still holds this image, so find_item returns a real item here and the refusal
    // is due to its kind, not to a null pointer.
    EXPECT_FALSE(r_texobj_u::replace_images(mask, manager().find_item("/i/low.tga")));
    EXPECT_EQ(image_name(mask, 0), "/i/high.tga");
    for (c_item_t* item : {mask, low, high})
        item->release_reference();
}

TEST_F(texture_object_test, access_loads_and_measures_texture_objects)
{
    put_image("i/a.tga", 4, 4);
    put_tobj("t/a.tobj", header_of(tobj_map_2d), {"/i/a.tga"});
    c_item_t* item = texture_access_load("/t/a.tobj");
    ASSERT_NE(item, nullptr);
    // The load hands over exactly one reference, which the caller releases like that of any other
    // request.
    EXPECT_EQ(item->reference_count(), 1u);
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(texture_access_size(item, width, height));
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 4u);
    item->release_reference();

    c_item_t* image = get("/i/a.tga");
    // The image is loaded and has a size, but these functions accept only texture objects:
    // measuring it returns false, and loading it by name returns null even while the item is held.
    EXPECT_FALSE(texture_access_size(image, width, height));
    EXPECT_EQ(texture_access_load("/i/a.tga"), nullptr);
    image->release_reference();
    EXPECT_EQ(texture_access_load(""), nullptr);
}

}  // namespace
}  // namespace zarel
