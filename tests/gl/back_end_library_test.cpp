// Both back ends as libraries: their guards register the shader loaders and
// the drivers, the loaders pick classes by exact suffix, the shader units
// load and check their files, and the guards outlive their last shader.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dx9/dx9_library.h"
#include "dx9/dx9_resources.h"
#include "gl/gl_library.h"
#include "gl/gl_resources.h"
#include "render/render_device.h"
#include "render/shader_object_file.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "system/resource_item.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

std::string file_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The smallest object the tests need: one vertex input and an empty program. The same bytes are
// stored under vertex and fragment suffixes, since it is the suffix that picks the loader.
std::string valid_shader()
{
    const shader_symbol_spec_t input(shader_symbol_vertex_input, "in_position", {0});
    return file_text(write_shader_object("!!ARBvp1.0\nEND\n", {input}));
}

// Each test runs on a real scheduler with a memory server process and a temporary folder as the
// file system's root. The libraries are not started by SetUp; a test calls start_both when it
// wants them.
class back_end_library_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        frame_clock_init();
        reset_process_list();
        render_init();
        // The fixture keeps only a plain pointer and never deletes the server. The process system
        // has it from spawn_process on, so server_ must not be used after the scheduler has run
        // down.
        server_ = new memory_server_t(256u << 10);
        spawn_process(server_);
    }
    void TearDown() override
    {
        signal_all_processes();
        // Processes end over several frames, guards before the server they depend on. The limit of
        // 30 keeps a process that never ends from hanging the run, and the checks below then
        // report a guard that is left.
        for (int frame = 0; frame < 30 && scheduler_tick() != 0; ++frame) {
        }
        EXPECT_EQ(gl::gl_library_guard(), nullptr);
        EXPECT_EQ(dx9::dx9_library_guard(), nullptr);
        reset_process_list();
        render_shutdown();
        frame_clock_release();
        // The file system lets go of the root device before the device is deleted, so it never
        // holds a dangling pointer.
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    // The order matters to the tests: OpenGL enters the device table first, at index 0, and dx9
    // follows at index 1. With a single free slot it is therefore dx9 that finds no room.
    void start_both()
    {
        ASSERT_TRUE(get_gl_library().init());
        ASSERT_TRUE(get_dx9_library().init());
    }
    // Asks the server's manager for a file by name in the given mode; null means it did not load.
    // A test that wants the item to go while the processes still run releases its reference
    // itself.
    c_item_t* get(const char* name, uint32_t mode)
    {
        resource_request_t request;
        request.mode = mode;
        request.name = name;
        return server_->manager().get_resource(request);
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    memory_server_t* server_ = nullptr;
    test::recording_handler_t log_;
};

TEST_F(back_end_library_test, guards_register_drivers_and_loaders_that_match_the_exact_suffix)
{
    start_both();
    ASSERT_EQ(device_table_count(), 2u);
    EXPECT_STREQ(device_table_at(0)->name, "gl");
    EXPECT_STREQ(device_table_at(0)->display_name(), "OpenGL");
    EXPECT_STREQ(device_table_at(1)->name, "dx9");
    EXPECT_STREQ(device_table_at(1)->display_name(), "dx9");
    for (vprocess* guard : {static_cast<vprocess*>(gl::gl_library_guard()),
                            static_cast<vprocess*>(dx9::dx9_library_guard())}) {
        ASSERT_NE(guard, nullptr);
        EXPECT_STREQ(guard->name(), "__dl_guard");
        EXPECT_EQ(guard->priority, 1000);
    }
    // One dependant for each guard, which is what keeps the memory server alive until both guards
    // have ended.
    EXPECT_EQ(server_->dependants, 2);

    struct case_t {
        const char* name;
        const unit_descriptor_t* expected;
    };
    // No files are written for these names, as the class is guessed from the name alone. Names
    // that match no registered suffix fall back to plain_u.
    const case_t cases[] = {
        {"/shader/a.sm3x.vso", &dx9::dx9_vertex_shader_u::descriptor},
        {"/shader/a.sm20.fso", &dx9::dx9_pixel_shader_u::descriptor},
        {"/shader/a.arb2.vso", &gl::vp_u::descriptor},
        {"/shader/a.gp5x.fso", &gl::fp_u::descriptor},
        {"/shader/a.glsl", &gl::glsl_u::descriptor},
        {"/shader/a.SM3X.VSO", &plain_u::descriptor},  // letter case counts
        {"a.vso", &plain_u::descriptor},               // shorter than any extension
        {"/shader/a.sm3x.vso.bak", &plain_u::descriptor},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(server_->manager().guess_class(c.name), c.expected) << c.name;
}

TEST_F(back_end_library_test, a_driver_that_finds_the_table_full_is_still_deleted_at_the_end)
{
    // These drivers belong to the test, not to a guard, so the test also takes them out of the
    // table before they are destroyed.
    std::vector<std::unique_ptr<gl::driver_t>> others;
    for (int i = 0; i < 3; ++i) {
        others.push_back(std::make_unique<gl::driver_t>());
        device_table_add(others.back().get());
    }
    start_both();
    // The table has four places. Three are taken by the test's drivers and the fourth by OpenGL,
    // so adding dx9 logs the overflow, yet its driver object still exists.
    EXPECT_TRUE(log_.has("[gfx] Driver table overflow.", 3));
    ASSERT_NE(dx9::dx9_driver(), nullptr);
    EXPECT_EQ(device_table_count(), 4u);
    // Takes the count from 4 to 1, leaving just the OpenGL driver for its guard to remove.
    for (auto& other : others)
        device_table_remove(other.get());
    // The guard's end takes its driver out of a table it never entered.
    signal_all_processes();
    for (int frame = 0; frame < 30 && scheduler_tick() != 0; ++frame) {
    }
    EXPECT_TRUE(log_.has("[gfx] Driver not in device table.", 3));
    EXPECT_EQ(device_table_count(), 0u);
}

TEST_F(back_end_library_test, shader_units_check_their_files_and_mark_their_hardware_kind)
{
    start_both();
    const std::string good = valid_shader();
    // Each bad file differs from the good one in a single way: its first byte, its byte 4, or its
    // last four bytes cut off. A failure thus points at one check.
    std::string wrong_signature = good;
    wrong_signature[0] = 'X';
    std::string version_three = good;
    version_three[4] = 3;
    std::string truncated = good.substr(0, good.size() - 4);
    folder_.put("s/good.arb2.vso", good);
    folder_.put("s/good.sm3x.vso", good);
    folder_.put("s/good.sm2x.fso", good);
    folder_.put("s/signature.arb3.fso", wrong_signature);
    folder_.put("s/version.sm20.vso", version_three);
    folder_.put("s/truncated.nv4x.vso", truncated);

    struct case_t {
        const char* name;
        bool loads;
        int32_t hw_kind;
        const char* tag;
    };
    // The OpenGL unit stays at item_hw_none after loading, while the dx9 units are marked as
    // vertex or pixel shader. In the failing rows hw_kind is not compared, because there is no
    // item.
    const case_t cases[] = {
        {"/s/good.arb2.vso", true, item_hw_none, "gl"},
        {"/s/good.sm3x.vso", true, item_hw_vertex_shader, "dx9"},
        {"/s/good.sm2x.fso", true, item_hw_pixel_shader, "dx9"},
        {"/s/signature.arb3.fso", false, 0, "gl"},
        {"/s/version.sm20.vso", false, 0, "dx9"},
        {"/s/truncated.nv4x.vso", false, 0, "gl"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, so that a message from an earlier file cannot satisfy the check
        // for this one.
        test::recording_handler_t log;
        c_item_t* item = get(c.name, 3);
        const std::string message =
            std::string("[") + c.tag + "] Shader object (" + c.name + ") does not have a valid signature or is outdated.";
        // The message must appear exactly when the load fails: a good file that logs it is as
        // wrong as a bad file that stays silent.
        EXPECT_EQ(log.has(message, 3), !c.loads);
        ASSERT_EQ(item != nullptr, c.loads);
        if (item) {
            EXPECT_EQ(item->hw_kind, c.hw_kind);
            EXPECT_EQ(item->data_size, good.size());
        }
    }
}

TEST_F(back_end_library_test, a_living_shader_keeps_its_guard_stopping_and_mm_outlives_both_guards)
{
    start_both();
    folder_.put("s/a.arb2.fso", valid_shader());
    folder_.put("s/b.sm3x.vso", valid_shader());
    c_item_t* gl_shader = get("/s/a.arb2.fso", 6);
    c_item_t* dx9_shader = get("/s/b.sm3x.vso", 6);
    ASSERT_NE(gl_shader, nullptr);
    ASSERT_NE(dx9_shader, nullptr);
    // The one loaded OpenGL shader is the guard's only dependant, and that count is what holds the
    // guard back below.
    EXPECT_EQ(gl::gl_library_guard()->dependants, 1);

    signal_all_processes();
    // Both guards are told to stop but each still has a shader, so after five frames they are
    // stopping and not gone. The memory server in turn waits for them.
    for (int frame = 0; frame < 5; ++frame)
        scheduler_tick();
    ASSERT_NE(gl::gl_library_guard(), nullptr);
    EXPECT_EQ(gl::gl_library_guard()->state, uint32_t(PROCESS_STOPPING));
    EXPECT_EQ(dx9::dx9_library_guard()->state, uint32_t(PROCESS_STOPPING));
    EXPECT_EQ(find_process("mm"), server_);

    // Once unreferenced, the next flush takes the shader and its guard ends.
    gl_shader->release_reference();
    for (int frame = 0; frame < 5; ++frame)
        scheduler_tick();
    EXPECT_EQ(gl::gl_library_guard(), nullptr);
    EXPECT_EQ(gl::gl_driver(), nullptr);
    // The dx9 shader is still referenced, so its guard stays, and through it the memory server,
    // which the lookup below still needs.
    EXPECT_NE(dx9::dx9_library_guard(), nullptr);
    EXPECT_EQ(find_process("mm"), server_);
    // Its loaders went with it.
    EXPECT_EQ(server_->manager().guess_class("/s/c.arb2.fso"), &plain_u::descriptor);

    // With the last shader released the chain can unwind: the shader, then the dx9 guard, then the
    // memory server.
    dx9_shader->release_reference();
    for (int frame = 0; frame < 30 && scheduler_tick() != 0; ++frame) {
    }
    EXPECT_EQ(dx9::dx9_library_guard(), nullptr);
    EXPECT_EQ(find_process("mm"), nullptr);
}

// Covers two ways of having no context: the dx9 driver shuts down after an init that failed, the
// OpenGL driver without any init. Neither may log a message.
TEST(back_end_driver, a_driver_without_a_context_shuts_down_quietly)
{
    test::recording_handler_t log;
    dx9::driver_t dx9_driver;
    // No Direct3D 9 runtime: the API does not start, nothing is kept and
    // nothing stays current.
    dx9_driver.init();
    EXPECT_EQ(dx9_driver.get_context(), nullptr);
    EXPECT_EQ(current_render_context(), nullptr);
    dx9_driver.shutdown();
    gl::driver_t gl_driver;
    gl_driver.shutdown();
    EXPECT_EQ(gl_driver.get_context(), nullptr);
    EXPECT_TRUE(log.messages.empty());
}

}  // namespace
}  // namespace zarel
