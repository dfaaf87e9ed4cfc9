/*
 * Exercises the driver table, the choice of a driver and video mode, and the life of device
 * objects across a change of device. Recording drivers log each call in order, so the tests
 * compare whole call sequences as well as results. Drivers are added to the table first, then
 * probed by init or render_start, which gives them a context; selection makes that context
 * current, sets a mode and creates the device objects. Release runs the other way. The table, the
 * current context, the windows, the console variables and the process list are global, so each
 * test has to leave them as it found them.
 */
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/render_recorder.h"
#include "render/render_state_file.h"
#include "support/temp_folder.h"
#include "system/common_proc.h"
#include "system/cvar.h"
#include "system/memory_server.h"
#include "system/frame_clock.h"
#include "system/log_capture.h"
#include "system/oswindow.h"
#include "system/process.h"

namespace zarel {
namespace {

// Owns the drivers of a test and the settings that remember which one was selected. It starts with
// an empty driver table and no current context.
class render_device_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        render_init();
        set_render_resource_access(&resources);
        ASSERT_TRUE(register_window_class(nullptr));
    }
    void TearDown() override
    {
        // The device is released while its driver is still alive, since the settings point at it.
        // Tests that selected nothing pass through here too, so releasing unused settings must do
        // no harm.
        release_render_device(settings);
        for (auto& driver : drivers) {
            // Each driver leaves the table before it is shut down and destroyed, so the table does
            // not keep a dangling pointer. For a driver that is not in it, such as the fifth one
            // or one already removed, this only logs an error.
            device_table_remove(driver.get());
            driver->shutdown();
        }
        drivers.clear();
        destroy_all_windows();
        set_render_resource_access(nullptr);
        render_shutdown();
    }

    test::recording_driver_t* add_driver(const char* name, bool probe_ok)
    {
        // The fixture keeps the driver even when the table has no room for it. The returned
        // pointer stays valid as the vector grows, because the vector moves only the owning
        // pointers.
        drivers.push_back(std::make_unique<test::recording_driver_t>(name, probe_ok));
        device_table_add(drivers.back().get());
        return drivers.back().get();
    }

    static r_display_mode_t mode(uint32_t width, uint32_t height, uint32_t refresh)
    {
        return r_display_mode_t{width, height, 32, refresh};
    }

    // SDL reads this variable when its video part starts; the offscreen driver lets the tests open
    // windows on a machine without a display.
    test::scoped_env_t video_driver{"SDL_VIDEODRIVER", "offscreen"};
    test::fake_resources_t resources;
    std::vector<std::unique_ptr<test::recording_driver_t>> drivers;
    video_settings_t settings;
};

TEST_F(render_device_test, a_fifth_driver_overflows_the_table_and_removing_a_stranger_is_an_error)
{
    for (const char* name : {"a", "b", "c", "d"})
        add_driver(name, true);
    std::string log = captured_log([&] { add_driver("e", true); });
    EXPECT_NE(log.find("*** ERROR *** : [gfx] Driver table overflow."), std::string::npos);
    EXPECT_EQ(device_table_count(), 4u);

    test::recording_driver_t stranger("x", true);
    log = captured_log([&] { device_table_remove(&stranger); });
    EXPECT_NE(log.find("[gfx] Driver not in device table."), std::string::npos);

    // Removing b moves the later drivers down by one: a, c, d remain, and index 3 is past the end.
    device_table_remove(drivers[1].get());
    EXPECT_STREQ(device_table_at(1)->name, "c");
    EXPECT_EQ(device_table_at(3), nullptr);
}

TEST_F(render_device_test, the_configured_name_moves_its_last_match_first)
{
    struct case_t {
        const char* configured;
        std::vector<std::string> expected;
    };
    add_driver("dx9", true);
    add_driver("gl", true);
    add_driver("GL", true);
    const case_t cases[] = {
        {"gl", {"GL", "gl", "dx9"}},   // without regard to case, the last match
        {"DX9", {"dx9", "gl", "GL"}},
        {"vulkan", {"dx9", "gl", "GL"}},  // not in the table: the table order decides
        {"", {"dx9", "gl", "GL"}},
    };
    // For gl the result is GL, gl, dx9 and not GL, dx9, gl: the other drivers do not keep their
    // table order when the last of two matches goes to the front.
    for (const case_t& c : cases) {
        video_settings_t wanted;
        std::snprintf(wanted.device_name, sizeof(wanted.device_name), "%s", c.configured);
        std::vector<r_device_t*> list;
        // The list only sets the order in which drivers are tried. A name that matches nothing
        // still leaves all of them in it.
        order_render_devices(wanted, list);
        std::vector<std::string> names;
        for (r_device_t* driver : list)
            names.push_back(driver->name);
        EXPECT_EQ(names, c.expected) << c.configured;
    }
}

TEST_F(render_device_test, selection_skips_missing_and_failing_drivers_for_a_working_one)
{
    add_driver("gl", false);  // probe failed: no context
    test::recording_driver_t* failing = add_driver("dx9", true);
    test::recording_driver_t* working = add_driver("soft", true);
    // Probing creates the contexts, so the recorder can be set up only after this call.
    render_start();
    // This driver starts but cannot set a windowed mode, so the selection has to undo it before it
    // goes on to the next.
    failing->recorder()->windowed_ok = false;

    std::snprintf(settings.device_name, sizeof(settings.device_name), "opengl");  // no such driver
    // Since no name matches, the table order decides: gl has no context and is skipped with a
    // warning, dx9 fails at its mode, and soft is left to succeed.
    std::string log = captured_log([&] { EXPECT_TRUE(select_render_device(settings)); });

    EXPECT_NE(log.find("*** WARNING *** : [gfx] Ignoring uninitialized rendering device: gl"), std::string::npos);
    EXPECT_NE(log.find("[gfx] Selected rendering device: dx9"), std::string::npos);
    EXPECT_NE(log.find("*** ERROR *** : [gfx] Could not set requested windowed mode."), std::string::npos);
    EXPECT_NE(log.find("[gfx] Selected rendering device: soft"), std::string::npos);
    EXPECT_NE(log.find("[gfx] Trying to set 800x600 32bpp (windowed)"), std::string::npos);
    EXPECT_EQ(settings.selected, working);
    EXPECT_EQ(current_render_context(), working->context);
    EXPECT_TRUE(settings.mode_set);
    ASSERT_NE(render_window(), nullptr);
    EXPECT_EQ(render_window()->kind, OSWINDOW_RENDER);
    // The failed driver's context was made current, asked, and let go again.
    EXPECT_EQ(failing->recorder()->calls,
              (std::vector<std::string>{"api_init", "mode_init_windowed", "api_release"}));
    EXPECT_EQ(working->recorder()->calls, (std::vector<std::string>{"api_init", "mode_init_windowed"}));
    // render_start spawned a process; dropping it here keeps it out of the tests that follow.
    reset_process_list();
}

// A context whose api_init fails is never left current: neither by
// select_driver nor by a selection that runs out of drivers.
TEST_F(render_device_test, a_driver_that_fails_to_start_is_not_current)
{
    test::recording_driver_t* first = add_driver("gl", true);
    test::recording_driver_t* second = add_driver("dx9", true);
    render_start();
    first->recorder()->api_init_ok = false;
    second->recorder()->api_init_ok = false;
    EXPECT_FALSE(select_driver(first));
    EXPECT_EQ(current_render_context(), nullptr);

    // Both drivers have a context this time, yet a failing api_init brings the same warning as a
    // failed probe, and the search goes on until the list ends.
    std::string log = captured_log([&] { EXPECT_FALSE(select_render_device(settings)); });
    EXPECT_NE(log.find("*** WARNING *** : [gfx] Ignoring uninitialized rendering device: gl"), std::string::npos);
    EXPECT_NE(log.find("*** WARNING *** : [gfx] Ignoring uninitialized rendering device: dx9"), std::string::npos);
    EXPECT_EQ(current_render_context(), nullptr);
    EXPECT_EQ(settings.selected, nullptr);
    reset_process_list();
}

TEST_F(render_device_test, no_driver_at_all_fails_with_its_message)
{
    std::string log = captured_log([&] { EXPECT_FALSE(select_render_device(settings)); });
    EXPECT_NE(log.find("*** ERROR *** : [gfx] There are no rendering devices"), std::string::npos);
    EXPECT_EQ(current_render_context(), nullptr);
    // The window is made only for a driver that gets as far as setting a mode.
    EXPECT_EQ(render_window(), nullptr);
}

TEST_F(render_device_test, a_failing_fullscreen_mode_falls_back_through_lower_rates_to_1024x768)
{
    test::recording_driver_t* driver = add_driver("gl", true);
    driver->init();
    test::recording_context_t* context = driver->recorder();
    context->modes = {mode(1024, 768, 60), mode(1280, 1024, 60), mode(1280, 1024, 75), mode(1280, 1024, 85)};
    // Mode numbers are indices into the list above, so this one is 1280x1024 at 60 Hz.
    context->failing_modes = {1};
    settings.fullscreen = 1;
    settings.width = 1280;
    settings.height = 1024;
    // A rate of 0 asks for the desktop's.
    settings.refresh_rate = 0;

    std::string log = captured_log([&] { EXPECT_TRUE(select_render_device(settings)); });
    // 60 Hz was nearest to the desktop's 60 Hz; below 60 there is nothing, so the fallback's mode 0 is set.
    EXPECT_EQ(context->calls, (std::vector<std::string>{"api_init", "mode_init 1", "mode_init 0"}));
    EXPECT_NE(log.find("[gfx] Trying to set 1280x1024 32bpp 60Hz (fullscreen)"), std::string::npos);
    EXPECT_NE(log.find("*** WARNING *** : [gfx] Trying to fall back to 1024x768 32bpp (fullscreen)"),
              std::string::npos);
    // The settings are rewritten to the mode that was really set, not left at the one that was
    // asked for.
    EXPECT_EQ(settings.width, 1024u);
    EXPECT_EQ(settings.mode_index, 0);
    EXPECT_TRUE(context->fullscreen);
    ASSERT_NE(render_window(), nullptr);
    EXPECT_TRUE(render_window()->full_screen);
}

TEST_F(render_device_test, pick_video_mode_takes_the_nearest_rate_under_the_cap)
{
    test::recording_driver_t* driver = add_driver("gl", true);
    driver->init();
    // pick_video_mode is given no context and works on the current one, so a driver has to be
    // selected first.
    ASSERT_TRUE(select_driver(driver));
    // The rates are out of order on purpose, and index 3 has a wanted rate in another size, which
    // must not be picked.
    driver->recorder()->modes = {mode(1280, 1024, 85), mode(1280, 1024, 60), mode(1280, 1024, 75),
                                 mode(1024, 768, 70), mode(1280, 1024, 70)};
    struct case_t {
        uint32_t wanted;
        uint32_t cap;
        int32_t index;
        uint32_t rate;
        bool warns;
    };
    // For 80 the rates 85 and 75 are both 5 away, and 85 wins as index 0. With a cap of 74 the
    // wanted 85 can only become 70. With a cap of 59 no mode is left: the index is -1 and the rate
    // becomes 0xFFFFFFFF.
    const case_t cases[] = {
        {0, 0xFFFFFFFFu, 1, 60, false},   // 0 takes the desktop's 60 Hz
        {72, 0xFFFFFFFFu, 4, 70, true},   // 70 and 75 are 2 and 3 away
        {80, 0xFFFFFFFFu, 0, 85, true},   // equal distance: the earlier mode
        {85, 74, 4, 70, true},
        {60, 59, -1, 0xFFFFFFFFu, false},
    };
    for (const case_t& c : cases) {
        video_settings_t wanted;
        wanted.width = 1280;
        wanted.height = 1024;
        wanted.refresh_rate = c.wanted;
        int32_t index = 0;
        std::string log = captured_log([&] { index = pick_video_mode(wanted, c.cap); });
        EXPECT_EQ(index, c.index) << c.wanted;
        // The chosen rate is written back into the settings, so a caller that wants to retry has
        // to remember what it first asked for.
        EXPECT_EQ(wanted.refresh_rate, c.rate) << c.wanted;
        // The warning depends on the rate picked, not on the one wanted: anything above the
        // desktop's 60 Hz brings it.
        EXPECT_EQ(log.find("which is bigger than the desktop uses - 60Hz") != std::string::npos, c.warns) << log;
    }
}

TEST_F(render_device_test, a_device_change_keeps_prototypes_buffers_and_framebuffers)
{
    test::recording_driver_t* first = add_driver("gl", true);
    test::recording_driver_t* second = add_driver("dx9", true);
    first->init();
    second->init();

    c_item_t material;
    material.add_reference();
    test::fake_pass_t pass{"opaque", test::token_of("opaque")};
    test::fake_effect_t effect{{&pass}};
    resources.effects[&material] = &effect;

    // Created before any device is selected: the record exists without a device object, which a
    // device adds once its mode is set.
    r_framebuffer_t* framebuffer = r_framebuffer_create();
    ASSERT_TRUE(select_render_device(settings));
    EXPECT_EQ(settings.selected, first);
    // Without the sysmem flag the contents belong to the device; the next buffer keeps its own
    // memory and never shows up in the recorded calls.
    r_buffer_t* device_buffer = r_buffer_create(64, r_buffer_vertex);
    r_buffer_t* memory_buffer = r_buffer_create(32, r_buffer_sysmem | r_buffer_vertex);
    smart_proto_t proto = smart_proto_t::adopt(proto_alloc());
    // The entry takes over the reference from r_buffer_create, so the test does not release the
    // buffers itself.
    proto->vertex_refs.emplace_back(nullptr, device_buffer, nullptr, nullptr, -1);
    proto->vertex_refs.emplace_back(nullptr, memory_buffer, nullptr, nullptr, -1);
    proto->set_material(&material);
    ASSERT_NE(get_pipeline_setup(proto.get(), test::token_of("opaque")), nullptr);
    EXPECT_EQ(first->recorder()->live_items, 1);

    release_render_device(settings);
    EXPECT_EQ(current_render_context(), nullptr);
    EXPECT_EQ(render_window(), nullptr);
    // Device objects go before the mode, and the mode before the API they depend on. Render items
    // come first of all.
    const std::vector<std::string> released = {"release_render_item opaque", "free_hw_buffer 64",
                                               "free_hw_framebuffer", "mode_shutdown", "api_release"};
    // Only the last five calls are compared, as those from the selection and the setup stand
    // before them.
    std::vector<std::string> tail(first->recorder()->calls.end() - long(released.size()),
                                  first->recorder()->calls.end());
    EXPECT_EQ(tail, released);
    EXPECT_EQ(first->recorder()->live_items, 0);
    EXPECT_EQ(pass.references, 0);
    EXPECT_EQ(effect.references, 0);
    // The cached setups hold items of the old context, so they are dropped together with their
    // references to the pass and the effect.
    EXPECT_TRUE(proto->setups.empty());

    std::snprintf(settings.device_name, sizeof(settings.device_name), "dx9");
    ASSERT_TRUE(select_render_device(settings));
    EXPECT_EQ(settings.selected, second);
    // The records stayed; the new device made their device objects again.
    EXPECT_EQ(second->recorder()->calls, (std::vector<std::string>{"api_init", "mode_init_windowed",
                                                                   "create_hw_framebuffer", "create_hw_buffer 64"}));
    EXPECT_EQ(proto_live_count(), 1u);
    // The prototype still points at the same record, so nothing that refers to a buffer needs an
    // update after a device change.
    EXPECT_EQ(proto->vertex_refs[0].buffer, device_buffer);
    EXPECT_EQ(device_buffer->data, device_buffer);
    EXPECT_NE(memory_buffer->data, nullptr);
    EXPECT_TRUE(framebuffer->flags & r_framebuffer_t::flag_hw);
    ASSERT_NE(get_pipeline_setup(proto.get(), test::token_of("opaque")), nullptr);
    EXPECT_EQ(second->recorder()->live_items, 1);

    r_framebuffer_destroy(framebuffer);
    proto.reset();
    EXPECT_EQ(proto_live_count(), 0u);
    EXPECT_EQ(material.reference_count(), 1u);
    // The prototype held the buffers' last references: only the null buffer is left.
    EXPECT_EQ(r_buffer_count(), 1u);
}

TEST_F(render_device_test, setting_a_mode_makes_each_device_buffer_once)
{
    test::recording_driver_t* driver = add_driver("gl", true);
    driver->init();
    ASSERT_TRUE(select_driver(driver));
    // With a context already current, the device buffer is made at once, before any mode is set.
    // Setting the mode must then find it done and not make a second one.
    r_buffer_t* buffer = r_buffer_create(16, r_buffer_index);
    r_buffer_t* memory = r_buffer_create(8, r_buffer_sysmem);
    EXPECT_NE(memory->data, nullptr);
    ASSERT_TRUE(set_video_mode(settings, -1));
    EXPECT_EQ(driver->recorder()->calls,
              (std::vector<std::string>{"api_init", "create_hw_buffer 16", "mode_init_windowed"}));
    r_buffer_destroy(buffer);
    r_buffer_destroy(memory);
    EXPECT_EQ(driver->recorder()->calls.back(), "free_hw_buffer 16");
    // The one that remains is the null buffer.
    EXPECT_EQ(r_buffer_count(), 1u);
}

TEST_F(render_device_test, the_null_buffer_outlives_its_last_reference)
{
    r_buffer_t* null_buffer = r_null_buffer();
    ASSERT_NE(null_buffer, nullptr);
    {
        // A reference made without a buffer points at the null buffer and is counted like any
        // other, so the count goes from 1 to 2 and back when the block ends.
        buffer_ref_t reference;
        EXPECT_EQ(reference.buffer, null_buffer);
        EXPECT_EQ(null_buffer->ref_count, 2u);
    }
    // Drops the last reference, which would destroy any other buffer. This one stays registered
    // with a count of 0.
    r_buffer_release_reference(null_buffer);
    EXPECT_EQ(null_buffer->ref_count, 0u);
    EXPECT_EQ(r_null_buffer(), null_buffer);
    EXPECT_EQ(r_buffer_count(), 1u);
    // Puts back the reference dropped above, so that the teardown finds the count that SetUp left.
    null_buffer->ref_count = 1;
}

TEST_F(render_device_test, texture_settings_are_clamped_and_zero_without_a_context)
{
    cvar_t* detail = find_cvar("r_texture_detail");
    cvar_t* anisotropy = find_cvar("r_anisotropy_factor");
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(anisotropy, nullptr);
    EXPECT_STREQ(cvar_value_string(detail), "0");
    EXPECT_STREQ(cvar_value_string(anisotropy), "0.25");
    EXPECT_STREQ(cvar_value_string(find_cvar("r_vsync")), "2");

    // Without a context the detail reads as 0 whatever the variable holds, and the change asks for
    // no reload.
    cvar_set_value(detail, "7");
    EXPECT_EQ(get_texture_detail(), 0u);
    EXPECT_FALSE(resource_reload_requested());

    test::recording_driver_t* driver = add_driver("gl", true);
    driver->init();
    ASSERT_TRUE(select_driver(driver));
    // The 7 set earlier is still stored. Clamping happens when the value is read, which is why it
    // now comes out as 2.
    EXPECT_EQ(get_texture_detail(), 2u);
    cvar_set_value(detail, "-3");
    EXPECT_EQ(get_texture_detail(), 0u);
    // With a context current, a changed setting asks for the resources to be loaded again.
    EXPECT_TRUE(resource_reload_requested());
    clear_resource_reload();
    cvar_set_value(anisotropy, "3");
    EXPECT_FLOAT_EQ(get_anisotropy_factor(), 1.0f);
    EXPECT_TRUE(resource_reload_requested());
    // The defaults are put back and the request they cause is cleared, because both outlive this
    // test.
    cvar_set_value(detail, "0");
    cvar_set_value(anisotropy, "0.25");
    clear_resource_reload();
}

TEST_F(render_device_test, multisample_levels_run_from_the_highest_down)
{
    test::recording_driver_t* driver = add_driver("gl", true);
    driver->init();
    ASSERT_TRUE(select_driver(driver));
    // The leftover value shows that the list is replaced and not added to.
    std::vector<uint32_t> levels = {99};
    EXPECT_TRUE(list_multisample_levels(levels));
    // A driver that does not answer with a mask still offers one sample.
    EXPECT_EQ(levels, std::vector<uint32_t>{1});
    driver->recorder()->answers_mask = true;
    // Bit n stands for n + 1 samples: 0xB has bits 3, 1 and 0 set, which gives 4, 2 and 1.
    driver->recorder()->mask = 0xB;
    EXPECT_TRUE(list_multisample_levels(levels));
    EXPECT_EQ(levels, (std::vector<uint32_t>{4, 2, 1}));
}

// Global because capture callbacks are plain functions and cannot carry state of their own. The
// test clears it before use.
std::vector<std::string> served;
void capture_a(const capture_image_t& image)
{
    // Writes down the size and the byte at index 5, so the test can tell that the image carries
    // the pixels of the current mode.
    served.push_back("a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                     std::to_string(image.pixels[5]));
}
void capture_b(const capture_image_t&) { served.push_back("b"); }

TEST_F(render_device_test, capture_requests_are_served_once_at_the_end_of_the_frame)
{
    add_driver("gl", true)->init();
    settings.width = 4;
    settings.height = 2;
    ASSERT_TRUE(select_render_device(settings));
    served.clear();
    EXPECT_TRUE(add_capture_request(capture_a));
    EXPECT_TRUE(add_capture_request(capture_b));
    EXPECT_TRUE(add_capture_request(capture_b));
    EXPECT_TRUE(add_capture_request(capture_b));
    EXPECT_FALSE(add_capture_request(capture_a));  // the table holds four
    run_capture_requests();
    // The requests are served from the newest to the oldest, so a, the first one added, comes
    // last.
    EXPECT_EQ(served, (std::vector<std::string>{"b", "b", "b", "a 4x2 5"}));
    // The first run emptied the table, so this one calls nobody.
    run_capture_requests();
    EXPECT_EQ(served.size(), 4u);
}

TEST_F(render_device_test, render_start_spawns_the_render_process_and_probes_every_driver)
{
    reset_process_list();
    // The server must exist before the render process starts, as the process registers its loader
    // there.
    auto server = std::make_unique<memory_server_t>(1u << 20);
    test::recording_driver_t* driver = add_driver("gl", true);
    add_driver("dx9", false);
    render_start();
    EXPECT_NE(driver->context, nullptr);
    EXPECT_NE(find_process("__rend_proc"), nullptr);
    // The render process owns the render-state loader while it lives.
    EXPECT_EQ(server->manager().guess_class("/a/b.rs"), &r_state_u::descriptor);
    render_stop();
    // Stopping takes the contexts back at once, while the process itself ends only when the
    // scheduler next runs it.
    EXPECT_EQ(driver->context, nullptr);
    signal_all_processes();
    // Ticks until no process is left. The limit of ten makes a process that never ends fail the
    // check below instead of hanging the test.
    for (int i = 0; i < 10 && scheduler_tick() != 0; ++i) {
    }
    EXPECT_EQ(find_process("__rend_proc"), nullptr);
    EXPECT_NE(server->manager().guess_class("/a/b.rs"), &r_state_u::descriptor);
    // Destroyed only after the process has ended, since the loader was registered with this
    // server.
    server.reset();
    reset_process_list();
}

// Drives the video through common_proc_t, which keeps settings of its own. The base fixture's
// settings stay unused here, so its teardown alone would not release the device.
class video_operations_test : public render_device_test {
protected:
    void TearDown() override
    {
        // The process's own settings hold the selection: release through them.
        release_render_device(process.video_settings());
        render_device_test::TearDown();
    }
    common_proc_t process;
};

TEST_F(video_operations_test, deactivation_in_fullscreen_releases_and_activation_restores)
{
    frame_clock_init();
    test::recording_driver_t* driver = add_driver("gl", true);
    driver->init();
    test::recording_context_t* context = driver->recorder();
    // The only mode matches the default size of the settings, so its index 0 is what the calls
    // below show.
    context->modes = {mode(800, 600, 60)};
    video_settings_t wanted;
    wanted.fullscreen = 1;
    ASSERT_TRUE(process.start_video(wanted, true));
    EXPECT_NE(find_oswindow(OSWINDOW_MAIN), nullptr);
    context->calls.clear();

    EXPECT_TRUE(process.set_active(false));
    EXPECT_FALSE(process.drawing_allowed());
    EXPECT_FALSE(frame_clock_running());
    EXPECT_FALSE(process.video_settings().mode_set);
    EXPECT_EQ(current_render_context(), context);  // the context stays current
    // A failed activation must leave things so that it can be tried again: drawing comes back only
    // with the second attempt.
    context->failing_modes = {0};
    EXPECT_FALSE(process.set_active(true));
    context->failing_modes.clear();
    EXPECT_TRUE(process.set_active(true));
    EXPECT_TRUE(process.drawing_allowed());
    EXPECT_TRUE(frame_clock_running());
    // One shutdown, one failed attempt and one that worked. The API is not started again, because
    // the context was kept through the deactivation.
    EXPECT_EQ(context->calls, (std::vector<std::string>{"mode_shutdown", "mode_init 0", "mode_init 0"}));

    // Windowed, deactivation keeps the mode and drawing goes on.
    process.video_settings().fullscreen = 0;
    context->calls.clear();
    EXPECT_TRUE(process.set_active(false));
    EXPECT_TRUE(process.drawing_allowed());
    EXPECT_TRUE(context->calls.empty());
    EXPECT_TRUE(process.set_active(true));

    process.stop_video();
    EXPECT_EQ(find_oswindow(OSWINDOW_MAIN), nullptr);
    EXPECT_EQ(current_render_context(), nullptr);
    frame_clock_release();
    reset_process_list();
}

}  // namespace
}  // namespace zarel
