// The Direct3D 9 context: the API, the probe's choice of adapter, path and
// features, display modes, the device by behaviour flags and r_vsync, the
// resources of a mode, device loss.
#include "dx9_world.h"

#include <cstdio>

#include "system/cvar.h"

namespace zarel {
namespace {

using test::dx9_world_test;
// The same fixture under a second name, which puts the tests that expect the process to end in a
// suite of their own.
class dx9_context_death : public dx9_world_test {};

// Both shader versions get the same major number and minor 0, so one argument steers the probe's
// choice of path; the rest is the default adapter's.
d3d9::software_adapter_t adapter_of_model(uint32_t major)
{
    d3d9::software_adapter_t adapter = d3d9::software_default_adapter();
    adapter.caps.vertex_shader_version = d3d9::vertex_shader_version(major, 0);
    adapter.caps.pixel_shader_version = d3d9::pixel_shader_version(major, 0);
    return adapter;
}

TEST_F(dx9_world_test, the_api_starts_extended_first_and_plain_when_told_or_when_that_is_all_there_is)
{
    ASSERT_TRUE(context_.api_init());
    // With the extended interface there is one object behind both getters, as the next check
    // shows.
    EXPECT_NE(context_.direct3d_ex(), nullptr);
    EXPECT_EQ(context_.direct3d(), context_.direct3d_ex());
    context_.forbid_extended = true;
    // The same context is started a second time, so this also checks that the extended object of
    // the first start is let go and not handed out again.
    ASSERT_TRUE(context_.api_init());
    EXPECT_EQ(context_.direct3d_ex(), nullptr);
    EXPECT_NE(context_.direct3d(), nullptr);

    context_.forbid_extended = false;
    // Here the entry points are still there but create nothing, which is an error worth a message;
    // further down the entry points themselves are null, and the call fails without one.
    runtime_.script().create9_ex_available = false;
    runtime_.script().create9_available = false;
    test::recording_handler_t log;
    EXPECT_FALSE(context_.api_init());
    EXPECT_TRUE(log.has("[dx9] Failed to detect Direct3D9.", 3));
    dl_Direct3DCreate9Ex = nullptr;
    dl_Direct3DCreate9 = nullptr;
    test::recording_handler_t quiet;
    EXPECT_FALSE(context_.api_init()) << "the module warned about the missing runtime already";
    EXPECT_TRUE(quiet.messages.empty());
}

TEST_F(dx9_world_test, the_probe_takes_the_first_adapter_whose_caps_read)
{
    // The first adapter cannot report its capabilities and the other two can. Taking number 1
    // therefore shows both that a failure is skipped and that the search keeps the first good
    // adapter, not the last.
    d3d9::software_adapter_t broken = adapter_of_model(3);
    broken.caps_fail = true;
    d3d9::software_adapter_t second = adapter_of_model(3);
    std::snprintf(second.identifier.description, sizeof second.identifier.description, "Second");
    // The driver version is four 16-bit fields, the highest first: 6, 14, 10 and 8 here, which the
    // log prints as 6.14.10.8.
    second.identifier.driver_version = uint64_t(6) << 48 | uint64_t(14) << 32 | uint64_t(10) << 16 | 8;
    second.identifier.vendor_id = 0x1002;
    // These two entries come on top of the default adapter's formats. DF24 is listed as a depth
    // texture and ATOC as a plain surface, and the flags depth_df24 and alpha_to_coverage are
    // expected to follow from them.
    second.formats.push_back({d3d9::format_df24, d3d9::usage_depth_stencil, d3d9::resource_texture});
    second.formats.push_back({d3d9::format_atoc, 0, d3d9::resource_surface});
    runtime_.script().adapters = {broken, second, adapter_of_model(3)};
    test::recording_handler_t log;
    ASSERT_TRUE(context_.api_init());
    ASSERT_TRUE(context_.probe());
    EXPECT_TRUE(log.has("[dx9] Direct3D9Ex detected.", 0));
    EXPECT_TRUE(log.has("[dx9] Number of adapters found: 3", 0));
    EXPECT_TRUE(log.has("[dx9] Adapter #1: Second (trovik_d3d9) [driver version: 6.14.10.8]", 0));
    EXPECT_TRUE(log.has("[dx9] Adapter #0: failed to query capabilities.", 1));
    EXPECT_TRUE(log.has("[dx9] Detected SM3X rendering path", 0));
    EXPECT_EQ(context_.adapter, 1);
    EXPECT_EQ(context_.path_, gfx_path_sm3x);
    EXPECT_TRUE(context_.vendor_ati);
    EXPECT_TRUE(context_.depth_df24);
    EXPECT_TRUE(context_.df24_on_ati);
    EXPECT_TRUE(context_.alpha_to_coverage);
    EXPECT_TRUE(context_.depth_intz) << "the default adapter's table lists INTZ";
    EXPECT_FALSE(context_.depth_rawz);
    EXPECT_FALSE(context_.depth_df16);
    EXPECT_TRUE(context_.null_target);
    EXPECT_TRUE(context_.anisotropy);
    EXPECT_EQ(context_.max_anisotropy, 16u);
    EXPECT_EQ(context_.simultaneous_targets, 4u);
    // Bit n - 1 stands for n samples: 1 sample is bit 0, 2 samples are bit 1 and 4 samples are bit
    // 3, which makes 1 + 2 + 8 = 11.
    EXPECT_EQ(context_.multisample_mask, 1u | 2u | 8u) << "2 and 4 samples, and always 1";
    // The extended runtime keeps static resources in the default pool.
    EXPECT_EQ(context_.static_buffer_pool, uint32_t(d3d9::pool_default));
    EXPECT_EQ(context_.texture_pool, uint32_t(d3d9::pool_default));
}

TEST_F(dx9_world_test, a_path_is_chosen_by_shader_model_and_without_model_2_no_device_comes)
{
    struct case_t {
        uint32_t major;
        int32_t adapter;
        gfx_path_t path;
    };
    // Shader model 1 does not make the probe fail: it still returns true, with adapter -1 and no
    // path. The refusal comes later, when a mode is asked for.
    for (const case_t& c : {case_t{2, 0, gfx_path_sm20}, case_t{3, 0, gfx_path_sm3x}, case_t{1, -1, gfx_path_none}}) {
        SCOPED_TRACE(c.major);
        runtime_.script().adapters = {adapter_of_model(c.major)};
        // Each case has a context of its own, so no adapter or path chosen in the case before can
        // be mistaken for this one's.
        dx9::context_t context;
        context.forbid_extended = true;
        ASSERT_TRUE(context.api_init());
        EXPECT_TRUE(context.probe());
        EXPECT_EQ(context.adapter, c.adapter);
        EXPECT_EQ(context.path_, c.path);
        // The managed pool belongs to the plain runtime; extended devices do not offer it, which
        // is why the pool differs from the one in the test above.
        EXPECT_EQ(context.static_buffer_pool, uint32_t(d3d9::pool_managed)) << "the plain runtime";
        if (c.adapter < 0) {
            test::recording_handler_t log;
            EXPECT_FALSE(context.mode_init_windowed());
            EXPECT_TRUE(log.has("[dx9] Failed to create D3D9 device!", 3));
        }
    }
}

TEST_F(dx9_world_test, devices_fall_back_from_hardware_to_mixed_vertex_processing)
{
    // A behaviour is refused as an exact combination of flags, so turning down hardware processing
    // with a pure device leaves the mixed and software combinations open.
    runtime_.script().refused_behaviours = {d3d9::behaviour_hardware_vertex_processing | d3d9::behaviour_pure_device};
    test::recording_handler_t log;
    start();
    EXPECT_TRUE(log.has("[dx9] D3D9 device sucessfully created [MXVP]", 0));
    EXPECT_FALSE(log.has("[dx9] D3D9 device sucessfully created [HWVP]", 0));
    // 0x80 for mixed vertex processing and 0x10 for a pure device.
    EXPECT_EQ(device_state().behaviour, 0x90u);
    EXPECT_TRUE(device_state().extended);
    EXPECT_EQ(context_.device(), context_.device_ex());
    // The window's client size, and the mode's resources.
    EXPECT_EQ(device_state().parameters.back_buffer_width, width);
    EXPECT_EQ(device_state().parameters.device_window, window_->handle);
    EXPECT_EQ(context_.screen.right, int32_t(width));
    EXPECT_EQ(context_.screen.top, int32_t(height));
    EXPECT_EQ(device_state().render_states[d3d9::render_state_cull_mode], uint32_t(d3d9::cull_counter_clockwise));

    // With the mixed and software combinations added to the hardware one, nothing is left to fall
    // back to. The mode must fail, and the device of the mode before must be gone as well, not
    // kept in its place.
    runtime_.script().refused_behaviours.push_back(d3d9::behaviour_mixed_vertex_processing |
                                                  d3d9::behaviour_pure_device);
    runtime_.script().refused_behaviours.push_back(d3d9::behaviour_software_vertex_processing |
                                                  d3d9::behaviour_pure_device);
    EXPECT_FALSE(context_.mode_init_windowed());
    EXPECT_TRUE(log.has("[dx9] Failed to create D3D9 device!", 3));
    EXPECT_EQ(context_.device(), nullptr);
}

TEST_F(dx9_world_test, a_mode_makes_three_dynamic_buffers_of_4_mib_that_go_with_it)
{
    start();
    const auto& state = device_state();
    // The order matters to the checks below and to the drawing tests: two vertex buffers first,
    // then the index buffer at position 2, which starts out with 16-bit indices.
    ASSERT_EQ(state.buffers.size(), 3u);
    for (const d3d9::buffer_t* buffer : state.buffers) {
        d3d9::buffer_desc_t desc;
        ASSERT_EQ(const_cast<d3d9::buffer_t*>(buffer)->get_desc(&desc), d3d9::result_ok);
        EXPECT_EQ(desc.size, 4u << 20);
        EXPECT_EQ(desc.usage, uint32_t(d3d9::usage_dynamic | d3d9::usage_write_only));
        EXPECT_EQ(desc.pool, uint32_t(d3d9::pool_default));
    }
    d3d9::buffer_desc_t index;
    const_cast<d3d9::buffer_t*>(state.buffers[2])->get_desc(&index);
    EXPECT_EQ(index.format, uint32_t(d3d9::format_index16));
    // A second mode without a shutdown between leaks nothing (the sanitizer
    // sees the first device go).
    ASSERT_TRUE(context_.mode_init_windowed());
    // Something has to be drawn first, as the draw is what binds a declaration and fills the
    // cache; without it the checks after the release would hold for nothing.
    draw(item(proto(test::vertices(3)), pass(vertex_shader())));
    EXPECT_NE(context_.bound_declaration, nullptr);
    // The cached declarations go with the mode, and nothing counts as bound
    // after them: a new one may take a freed one's address.
    context_.release_mode_resources();
    EXPECT_EQ(context_.declaration_cache_size(), 0u);
    EXPECT_EQ(context_.bound_declaration, nullptr);
}

// r_vsync 2 waits for the display with two back buffers; 1 presents at once
// and paces frames with the limiter; 0 and an absent variable as below.
TEST_F(dx9_world_test, r_vsync_sets_back_buffers_interval_and_limiter)
{
    // A clock that needs no real time. Each reading moves it on by 100 microseconds, so a loop
    // that only polls comes to an end too, and each sleep moves it by a millisecond and is
    // counted.
    struct clock_t : limiter_clock_t {
        uint64_t now = 0;
        uint32_t sleeps = 0;
        uint64_t now_us() override { return now += 100; }
        void sleep_1ms() override
        {
            now += 1000;
            ++sleeps;
        }
    };
    struct case_t {
        const char* value;  // null: the variable does not exist
        uint32_t back_buffers;
        uint32_t interval;
        uint32_t mode;
        bool limited;
    };
    // A missing variable gives the same result as "1", not the same as "0".
    const case_t cases[] = {
        {"2", 2, d3d9::present_interval_one, 2, false},
        {"1", 1, d3d9::present_interval_immediate, 1, true},
        {"0", 1, d3d9::present_interval_immediate, 0, false},
        {nullptr, 1, d3d9::present_interval_immediate, 1, true},
    };
    ASSERT_TRUE(context_.api_init());
    ASSERT_TRUE(context_.probe());
    cvar_t* vsync = find_cvar("r_vsync");
    ASSERT_NE(vsync, nullptr);
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        if (c.value)
            cvar_set_value(vsync, c.value);
        else
            cvar_unregister(vsync);
        ASSERT_TRUE(context_.mode_init_windowed());
        // The variable is away just while the mode is set up and is registered again at once, so
        // the test leaves the variables as it found them.
        if (!c.value)
            cvar_register(vsync, false);
        EXPECT_EQ(device_state().parameters.back_buffer_count, c.back_buffers);
        EXPECT_EQ(device_state().parameters.presentation_interval, c.interval);
        EXPECT_EQ(context_.vsync_mode, c.mode);
        clock_t clock;
        context_.set_limiter_clock(&clock);
        // Two presents give the limiter a gap between frames to fill. At 60 frames a second that
        // is about 16667 microseconds, far more than the clock gains from being read, so a working
        // limiter has to sleep.
        context_.present();
        context_.present();
        // The clock is a local of this turn of the loop, so the context must drop its pointer
        // before the clock goes.
        context_.set_limiter_clock(nullptr);
        EXPECT_EQ(clock.sleeps > 0, c.limited);
        // The count is 2 in every case because each mode has a new device, whose counters start at
        // zero.
        EXPECT_EQ(device_state().presents, 2u);
        // A desktop that reports a refresh rate of 0 gives no usable cap, so 60 takes its place.
        EXPECT_EQ(context_.frame_rate_cap, desktop_mode().refresh_rate ? desktop_mode().refresh_rate : 60u);
    }
}

TEST_F(dx9_world_test, full_screen_modes_come_from_the_adapter_list)
{
    d3d9::software_adapter_t adapter = d3d9::software_default_adapter();
    adapter.display_modes = false;
    // The second mode has the fixture's size and a rate of 75, which differs from both the first
    // mode and the fallback of 60, so a mode or rate taken from the wrong place shows.
    adapter.modes = {{640, 480, 60, d3d9::format_x8r8g8b8}, {width, height, 75, d3d9::format_x8r8g8b8}};
    runtime_.script().adapters = {adapter};
    ASSERT_TRUE(context_.api_init());
    ASSERT_TRUE(context_.probe());
    ASSERT_EQ(context_.get_mode_count(), 2u);
    r_display_mode_t mode;
    ASSERT_TRUE(context_.get_mode(1, mode));
    EXPECT_EQ(mode.width, width);
    // The unused 8 bits of the format count as well: 4 times 8 is 32.
    EXPECT_EQ(mode.bits_per_pixel, 32u);
    EXPECT_EQ(mode.refresh_rate, 75u);
    {
        test::recording_handler_t log;
        // Only modes 0 and 1 exist. Both the query and the mode set-up that called it leave a
        // message, and no device is made.
        EXPECT_FALSE(context_.mode_init(5));
        EXPECT_TRUE(log.has("[dx9] Direct3D9 failed to get information of video mode #5.", 0));
        EXPECT_TRUE(log.has("[dx9] failed to query vmode #5 in #mode_init.", 0));
    }
    ASSERT_TRUE(context_.mode_init(1));
    // This test sets its mode without start(), so it makes the context the current one itself.
    set_current_render_context(&context_);
    EXPECT_EQ(context_.fullscreen, 1);
    EXPECT_EQ(context_.frame_rate_cap, 75u);
    const auto& state = device_state();
    EXPECT_FALSE(state.parameters.windowed);
    EXPECT_EQ(state.parameters.full_screen_refresh_rate, 75u);
    // The extended mode description carries its own size: six 32-bit fields are 24 bytes.
    EXPECT_EQ(state.full_screen_mode.size, 24u);
    EXPECT_EQ(state.full_screen_mode.refresh_rate, 75u);
    EXPECT_EQ(state.full_screen_mode.scanline_ordering, uint32_t(d3d9::scanline_progressive));
}

TEST_F(dx9_world_test, attributes_0_to_2_are_answered_and_the_frame_statistics_are_not)
{
    start();
    uint32_t value = 77;
    ASSERT_TRUE(context_.query_attribute(0, value));
    EXPECT_EQ(value, 1u | 2u | 8u);
    ASSERT_TRUE(context_.query_attribute(1, value));
    EXPECT_EQ(value, 0u) << "no DF16 or DF24 on the default adapter";
    ASSERT_TRUE(context_.query_attribute(2, value));
    EXPECT_EQ(value, 1u);
    // A count other than zero, so that a statistic answered by mistake would not look like an
    // empty one.
    context_.statistics[0] = 5;
    for (uint32_t kind = 3; kind <= 14; ++kind) {
        // 77 is a mark: a query that is refused must leave the caller's value as it was.
        value = 77;
        EXPECT_FALSE(context_.query_attribute(kind, value)) << kind;
        EXPECT_EQ(value, 77u);
    }
}

TEST_F(dx9_world_test, a_lost_device_is_reported_until_it_may_be_made_again)
{
    start();
    EXPECT_FALSE(context_.is_device_lost());
    runtime_.script().device_lost = true;
    EXPECT_TRUE(context_.is_device_lost());
    test::recording_handler_t log;
    // Presenting on a lost device is a warning and not fatal, so the frame loop can go on until
    // the device is made again.
    context_.present();
    EXPECT_TRUE(log.has("[dx9] Present failed.", 1));
    runtime_.script().device_lost = false;
    // The context remembers the loss. The runtime working again is not enough; the report ends
    // when a mode has made a new device.
    EXPECT_TRUE(context_.is_device_lost()) << "not made again yet";
    ASSERT_TRUE(context_.mode_init_windowed());
    EXPECT_FALSE(context_.is_device_lost());
}

TEST_F(dx9_context_death, items_of_hardware_kinds_the_back_end_has_no_objects_for_are_fatal)
{
    start();
    c_item_t other;
    other.hw_kind = item_hw_vertex_program;
    // Each death check runs its call in a child process, so the context here is untouched and can
    // serve the second check.
    EXPECT_DEATH(context_.hw_load(&other), "Unknown item hardware type");
    EXPECT_DEATH(context_.hw_free(&other), "Unknown item hardware type");
}

}  // namespace
}  // namespace zarel
