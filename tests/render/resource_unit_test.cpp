/*
 * Tests how the memory server turns file names into resource items: which unit class a name
 * selects, what data the item then holds, and how long the server must stay alive. The fixture
 * serves a temporary folder as the file system root, and tests request items by name, release
 * their reference and flush the manager. The dependants count links these steps, rising with bound
 * items and falling to 0 after the flush. The last test runs without the fixture and drives real
 * processes through the scheduler to check the order in which they stop.
 */
#include "render/resource_unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "render/effect_file.h"
#include "render/image_units.h"
#include "render/render_library_guard.h"
#include "render/texture_object.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// An image class whose files can never be decoded.
class broken_image_u : public loader_texture_u {
    // Gives the class the descriptor by which a loader names the type it makes. Its load() never
    // opens the file and reports whatever making the fallback image returned.
    ZL_UNIT_CLASS(broken_image_u, loader_texture_u)

    bool load() override { return make_fallback_image(); }
};

ZL_UNIT_ATTRIBUTES(broken_image_u, "broken_image")

// A memory server with a small pool and the temporary folder as the root of
// the file system.
class resource_unit_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        // The device needs the started file system, and the server comes last so that it finds the
        // root in place.
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(64u << 10);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the server goes while its files can still be reached, and the
        // root is detached before the device behind it is destroyed.
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    // Gives null when the file does not exist. A returned item has to be handed back with
    // release_reference before the manager is flushed.
    c_item_t* get(const char* name, uint32_t mode)
    {
        resource_request_t request;
        request.mode = mode;
        request.name = name;
        return server_->manager().get_resource(request);
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
};

// Names no loader claims are plain files: their data is the file's bytes,
// and while bound they keep the memory server alive.
TEST_F(resource_unit_test, plain_items_hold_the_file_bytes)
{
    // The explicit length of 8 keeps the zero byte and what follows it; built from the literal
    // alone, the string would end after "abc".
    const std::string bytes("abc\0def\xFF", 8);
    folder_.put("data/a.bin", bytes);
    folder_.put("data/empty.txt", "");
    c_item_t* item = get("/data/a.bin", 7);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->unit->get_descriptor(), &plain_u::descriptor);
    EXPECT_STREQ(item->unit->get_descriptor()->type_name(), "plain");
    EXPECT_EQ(std::string(static_cast<const char*>(item->data), item->data_size), bytes);
    EXPECT_EQ(item->hw_kind, int32_t(item_hw_none));
    EXPECT_EQ(item->content_class, -1);
    EXPECT_EQ(item->reload(), reload_unsupported);
    EXPECT_EQ(server_->dependants, 1);

    c_item_t* empty = get("/data/empty.txt", 7);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->data_size, 0u);
    // The valid flag tells a loaded file of zero bytes from an item without data, which the size
    // alone cannot do.
    EXPECT_TRUE(empty->has_flag(item_memory_valid));

    EXPECT_EQ(get("/data/missing.bin", 3), nullptr);
    // Still 2: the failed request for the missing file must not leave a count behind, or the
    // server could never finish.
    EXPECT_EQ(server_->dependants, 2);

    item->release_reference();
    empty->release_reference();
    server_->manager().flush(nullptr);
    EXPECT_EQ(server_->dependants, 0);
}

TEST_F(resource_unit_test, the_fallback_image_is_one_magenta_pixel)
{
    // The loader is a local object and the manager refers to it, hence the unregister call at the
    // end of the test.
    extension_loader_t loader(".img", &broken_image_u::descriptor);
    ASSERT_TRUE(server_->manager().register_loader(&loader));
    c_item_t* item = get("/x.img", 6);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->hw_kind, int32_t(item_hw_image));
    ASSERT_TRUE(item->has_flag(item_memory_valid));
    const auto* record = static_cast<const image_record_t*>(item->data);
    EXPECT_EQ(record->width, 1);
    EXPECT_EQ(record->height, 1);
    EXPECT_EQ(record->depth, 1);
    EXPECT_EQ(record->mip_count, 1);
    EXPECT_EQ(record->format, int32_t(hbmp_rgba8));
    // Record and pixels share one block, with the pixels directly behind the record, so the item's
    // data pointer covers both.
    EXPECT_EQ(record->pixels, static_cast<const uint8_t*>(item->data) + sizeof(image_record_t));
    const uint8_t magenta[4] = {0xFF, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(record->pixels, magenta, 4), 0);
    // Loading must leave no fix on the item.
    EXPECT_EQ(item->fix_count, 0);
    EXPECT_EQ(server_->dependants, 1);
    item->release_reference();
    server_->manager().flush(nullptr);
    EXPECT_EQ(server_->dependants, 0);
    server_->manager().unregister_loader(&loader);
}

// The guard keeps "mm" alive until it has gone through its stop, and "mm"
// goes last. The image loaders are the render core's: a memory server
// without it reads images as plain files.
TEST(render_library_guard, keeps_the_memory_server_until_it_has_stopped)
{
    frame_clock_init();
    reset_process_list();
    // The test never deletes the server or the guard; both are handed to spawn_process, and the
    // loops below tick until they are gone.
    auto* mm = new memory_server_t(64u << 10);
    spawn_process(mm);
    for (const char* image : {"/i/a.dds", "/i/a.png", "/i/a.tga"})
        EXPECT_EQ(mm->manager().guess_class(image), &plain_u::descriptor) << image;
    auto* guard = new render_library_guard_t;
    spawn_process(guard);
    EXPECT_EQ(render_library_guard(), guard);
    EXPECT_EQ(mm->dependants, 2);
    EXPECT_EQ(mm->manager().guess_class("/fx/a.rfx"), &rfx_u::descriptor);
    // The last extension decides, so "x.tga.tobj" is a texture object and not a targa image. The
    // match is case sensitive, as ".TOBJ" on the next line falls back to a plain file.
    EXPECT_EQ(mm->manager().guess_class("/t/x.tga.tobj"), &r_texobj_u::descriptor);
    EXPECT_EQ(mm->manager().guess_class("/t/x.TOBJ"), &plain_u::descriptor);
    EXPECT_EQ(mm->manager().guess_class("/i/a.dds"), &dds_u::descriptor);
    EXPECT_EQ(mm->manager().guess_class("/i/a.png"), &png_u::descriptor);
    EXPECT_EQ(mm->manager().guess_class("/i/a.tga"), &targa_u::descriptor);
    // A bound effect file or texture object keeps the guard alive until it
    // is flushed.
    resource_request_t request;
    // No file is written for either name, yet both requests have to give an item. Neither is
    // released here, so the guard still has two dependants when the processes are told to stop.
    request.name = "/fx/a.rfx";
    ASSERT_NE(mm->manager().get_resource(request), nullptr);
    request.name = "/t/a.tobj";
    c_item_t* texture = mm->manager().get_resource(request);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->hw_kind, int32_t(item_hw_texture_object));
    EXPECT_EQ(guard->dependants, 2);

    signal_all_processes();
    uint32_t frames = 0;
    // The limit of 10 frames turns a guard that never stops into a failed check instead of an
    // endless loop. The server is looked up after each tick, including the one in which the guard
    // disappears.
    while (find_process("__dl_guard") && frames < 10) {
        scheduler_tick();
        ++frames;
        EXPECT_NE(find_process("mm"), nullptr);
    }
    EXPECT_EQ(find_process("__dl_guard"), nullptr);
    EXPECT_EQ(render_library_guard(), nullptr);
    EXPECT_EQ(mm->dependants, 0);
    // The server outlives the guard, so it can still be asked: the guard took its loaders with it
    // and the names are plain files again.
    EXPECT_EQ(mm->manager().guess_class("/fx/a.rfx"), &plain_u::descriptor);
    EXPECT_EQ(mm->manager().guess_class("/t/a.tobj"), &plain_u::descriptor);
    EXPECT_EQ(mm->manager().guess_class("/i/a.png"), &plain_u::descriptor);
    // The frame count continues from the first loop, so both loops together stay within 20 frames.
    while (scheduler_tick() != 0 && frames < 20)
        ++frames;
    EXPECT_EQ(current_memory_server(), nullptr);
    reset_process_list();
    frame_clock_release();
}

}  // namespace
}  // namespace zarel
