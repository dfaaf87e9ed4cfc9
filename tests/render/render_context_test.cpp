/*
 * Checks the rendering context without a graphics device: its screen rectangle, frame limiter,
 * gamma ramp, screen copies, cached pipeline setups and framebuffer bindings. Recorders stand in
 * for the device and the resource system, and a hand-driven clock makes the limiter's waits
 * countable. The resource access and the current context are global hooks, so whoever sets them to
 * a local fake clears them again before that fake dies. The pipeline setup tests leave this to
 * their fixture, which also owns one material, one effect and one prototype.
 */
#include "render/render_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "render/render_recorder.h"
#include "system/cvar.h"
#include "system/log_capture.h"

namespace zarel {
namespace {

// Each reading of the time moves it on by `per_read`; each sleep by 1000 µs.
struct stepping_clock_t : limiter_clock_t {
    uint64_t now = 1000000;
    uint64_t per_read = 0;
    uint32_t sleeps = 0;
    uint64_t now_us() override
    {
        // The caller gets the time before the step, so the cost of a reading shows up only in the
        // next one.
        uint64_t reading = now;
        now += per_read;
        return reading;
    }
    void sleep_1ms() override
    {
        ++sleeps;
        now += 1000;
    }
};

// Keeps the screen rectangle of each copy. The offset inside the texture has to be 0, 0 each time,
// because the tested copies are cut only at the right and top edges.
struct copy_recorder_t : test::null_render_context_t {
    std::vector<r_rect_t> copies;
    void copy_rect_to_texture(c_item_t*, uint32_t, const int32_t* offset, const r_rect_t& rect) override
    {
        EXPECT_EQ(offset[0], 0);
        EXPECT_EQ(offset[1], 0);
        copies.push_back(rect);
    }
};

TEST(render_context, a_new_context_has_an_empty_screen_and_its_defaults)
{
    // Left and bottom start at the largest value and right and top at the smallest, so the
    // rectangle is inside out and counts as empty until a size is set.
    test::null_render_context_t context;
    EXPECT_EQ(context.screen.left, INT32_MAX);
    EXPECT_EQ(context.screen.bottom, INT32_MAX);
    EXPECT_EQ(context.screen.right, INT32_MIN);
    EXPECT_EQ(context.screen.top, INT32_MIN);
    EXPECT_EQ(context.frame_rate_cap, 60u);
    EXPECT_EQ(context.vsync_mode, 1u);
    EXPECT_EQ(context.multisample_count, 1);
    EXPECT_EQ(context.multisample_mask, 1u);
    context.set_screen_size(640, 480);
    EXPECT_EQ(context.screen.right, 640);
    // The screen has its origin at the bottom left: top holds the height and bottom is 0.
    EXPECT_EQ(context.screen.top, 480);
    EXPECT_EQ(context.screen.left, 0);
    EXPECT_EQ(context.screen.bottom, 0);
    // No render window: 0 x 0.
    context.update_screen_size();
    EXPECT_TRUE(context.screen.empty());
}

TEST(render_context, the_frame_limiter_sleeps_while_more_than_4000_us_remain)
{
    struct case_t {
        uint32_t cap;
        uint64_t frame_us;  // time spent drawing before present
        uint32_t sleeps;
    };
    // Each reading takes 1 µs.
    const case_t cases[] = {
        {60, 20000, 0},   // over budget: no wait
        {60, 10000, 3},   // 6664 left: sleeps to 3661 left, then reads until it is over
        {100, 1000, 5},   // budget 10000
        {1000, 0, 0},     // budget 1000: never more than 4000 to wait
    };
    // For a cap of 100 about 9000 µs remain after drawing. Each sleep takes 1000 µs and each
    // reading 1 more, so four sleeps leave about 5000, still over 4000, and the fifth leaves just
    // under 4000. The rest is waited out by reading the clock.
    for (const case_t& c : cases) {
        test::null_render_context_t context;
        stepping_clock_t clock;
        context.set_limiter_clock(&clock);
        context.frame_rate_cap = c.cap;
        clock.per_read = 1;
        context.present();  // the first frame waits a whole budget
        // Forgets the sleeps of the first frame, so that the table counts those of the second
        // alone.
        clock.sleeps = 0;
        clock.now += c.frame_us;
        context.present();
        SCOPED_TRACE(c.cap);
        EXPECT_EQ(clock.sleeps, c.sleeps);
        // What is carried into the next frame stays below one frame's budget, even after the 20000
        // µs frame that overran its 16666.
        EXPECT_LT(context.limiter_accumulator(), 1000000u / c.cap);
    }

    // Vsync modes 0 and 2 never wait.
    test::null_render_context_t context;
    // Here per_read stays 0, so only a sleep could move this clock.
    stepping_clock_t clock;
    context.set_limiter_clock(&clock);
    context.vsync_mode = 2;
    context.present();
    context.present();
    EXPECT_EQ(clock.sleeps, 0u);
    // A cap of 0 does not divide by zero.
    context.vsync_mode = 1;
    context.frame_rate_cap = 0;
    EXPECT_EQ(context.run_frame_limiter(), 0u);
}

TEST(render_context, the_carried_surplus_of_a_60_hz_frame)
{
    test::null_render_context_t context;
    stepping_clock_t clock;
    context.set_limiter_clock(&clock);
    clock.per_read = 1;
    context.present();
    uint64_t carried = context.limiter_accumulator();
    // The next reading comes 20000 µs of accumulated time later.
    clock.per_read = 0;
    // The last reading already moved the clock on by 1, hence the - 1. The limiter then measures
    // 20000 - carried since that reading and adds what it carried, which makes exactly 20000. One
    // budget of 1000000 / 60 = 16666 comes off and 3334 stays.
    clock.now += 20000 - carried - 1;
    EXPECT_EQ(context.run_frame_limiter(), 0u);
    EXPECT_EQ(context.limiter_accumulator(), 3334u);
}

TEST(render_context, gamma_ramp_and_vsync_variable)
{
    uint16_t ramp[256];
    compute_gamma_ramp(1.0f, ramp);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[255], 65535);
    // Computed with the same truncating conversion as the expected ramp entry, so rounding cannot
    // make the two differ.
    EXPECT_EQ(ramp[128], uint16_t(128.0 / 255.0 * 65535.0));
    compute_gamma_ramp(2.0f, ramp);
    // A straight ramp holds 64 * 257 = 16448 here. A gamma above 1 lifts the middle of the curve,
    // while its last entry stays at 65535.
    EXPECT_GT(ramp[64], 64 * 257);
    EXPECT_EQ(ramp[255], 65535);
    // Gammas without a curve correct nothing: unguarded, 0 would give a
    // black ramp, -1 a white one and NaN an undefined conversion.
    uint16_t identity[256];
    compute_gamma_ramp(1.0f, identity);
    for (float unusable : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        compute_gamma_ramp(unusable, ramp);
        EXPECT_TRUE(std::equal(ramp, ramp + 256, identity)) << unusable;
    }

    // Before r_vsync is registered the mode is 1, the same as a new context has.
    EXPECT_EQ(vsync_mode_from_cvar(), 1u);
    cvar_t variable = make_cvar("r_vsync", "2", CVAR_INT, 1, 0);
    cvar_register(&variable, false);
    // Only 1 and 2 pass through as they are; a number outside the known modes, such as 7, counts
    // as 0.
    const std::pair<const char*, uint32_t> values[] = {{"2", 2}, {"1", 1}, {"0", 0}, {"7", 0}};
    for (const auto& [text, mode] : values) {
        cvar_set_value(&variable, text);
        EXPECT_EQ(vsync_mode_from_cvar(), mode) << text;
    }
    // The variable is a local of this test, so it has to leave the registry before it goes out of
    // scope.
    cvar_unregister(&variable);
}

TEST(render_context, copy_screen_to_texture_copies_the_part_on_the_screen)
{
    test::fake_resources_t resources;
    set_render_resource_access(&resources);
    c_item_t texture;
    resources.sizes[&texture] = {64, 32};
    copy_recorder_t context;
    context.set_screen_size(100, 80);
    // With a 64 x 32 texture on a 100 x 80 screen, the first position fits whole. The second would
    // reach 124 x 102 and is cut to 100 x 80. The third starts beyond the right edge, the fourth
    // ends exactly at x = 0, and the last would overflow 32 bits when the width is added; these
    // three copy nothing.
    const int32_t positions[][2] = {{10, 20}, {60, 70}, {200, 10}, {-64, 0}, {INT32_MAX, 0}};
    for (const auto& position : positions)
        context.copy_screen_to_texture(&texture, r_target_2d, position);
    ASSERT_EQ(context.copies.size(), 2u);
    EXPECT_EQ(context.copies[0].left, 10);
    EXPECT_EQ(context.copies[0].right, 74);
    EXPECT_EQ(context.copies[0].top, 52);
    EXPECT_EQ(context.copies[0].bottom, 20);
    EXPECT_EQ(context.copies[1].right, 100);
    EXPECT_EQ(context.copies[1].top, 80);
    set_render_resource_access(nullptr);
}

// One prototype with one material, whose effect gets its passes from each test. The recording
// context counts the live render items, so a leaked or doubled item shows up as a number.
class pipeline_setup_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        render_init();
        set_render_resource_access(&resources);
        set_current_render_context(&context);
        // The fixture's own reference keeps the count of this member above zero when the prototype
        // lets go of its material.
        material.add_reference();
        resources.effects[&material] = &effect;
        proto = smart_proto_t::adopt(proto_alloc());
        proto->set_material(&material);
    }
    void TearDown() override
    {
        // The prototype goes first, while the context that made its render items is still current
        // and can release them. The hooks are cleared before the fakes are destroyed, and the
        // shutdown comes last.
        proto.reset();
        set_current_render_context(nullptr);
        set_render_resource_access(nullptr);
        render_shutdown();
    }

    test::fake_resources_t resources;
    test::recording_context_t context;
    c_item_t material;
    test::fake_effect_t effect;
    smart_proto_t proto;
};

TEST_F(pipeline_setup_test, a_token_without_passes_gives_no_setup_and_no_cache_entry)
{
    test::fake_pass_t opaque{"opaque", test::token_of("opaque")};
    effect.passes = {&opaque};
    // A null result means that the effect has no pass for the token. That differs from passes that
    // exist but fail, which give a setup without items.
    EXPECT_EQ(get_pipeline_setup(proto.get(), test::token_of("decal")), nullptr);
    EXPECT_TRUE(proto->setups.empty());
    EXPECT_EQ(context.live_items, 0);
}

TEST_F(pipeline_setup_test, failing_passes_leave_an_empty_cached_setup_and_one_message_each)
{
    // The last field makes the context refuse a render item for this pass.
    test::fake_pass_t first{"first", test::token_of("opaque"), true};
    test::fake_pass_t second{"second", test::token_of("opaque"), true};
    test::fake_pass_t other{"other", test::token_of("ui")};
    // The pass of another token stands between the failing two: it must be skipped without ending
    // the search.
    effect.passes = {&first, &other, &second};
    pipeline_setup_t* setup = nullptr;
    std::string log = captured_log([&] { setup = get_pipeline_setup(proto.get(), test::token_of("opaque")); });
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->items.empty());
    EXPECT_EQ(context.calls, (std::vector<std::string>{"setup_render_item first", "setup_render_item second"}));
    size_t first_message = log.find("*** ERROR *** : [gfx] Failed to create pipeline setup for (anonymous - opaque)");
    ASSERT_NE(first_message, std::string::npos);
    // Searching from one past the first hit proves that the second pass logged a message of its
    // own.
    EXPECT_NE(log.find("Failed to create pipeline setup", first_message + 1), std::string::npos);
    EXPECT_EQ(context.live_items, 0);
    EXPECT_EQ(first.references, 0);

    // Cached: the failing pair is not tried again.
    context.calls.clear();
    EXPECT_EQ(get_pipeline_setup(proto.get(), test::token_of("opaque")), setup);
    EXPECT_TRUE(context.calls.empty());
    // The effect is still held once after two requests: a cache hit takes no further reference.
    EXPECT_EQ(effect.references, 1);
}

TEST_F(pipeline_setup_test, setups_come_from_chunks_of_12_24_48)
{
    std::vector<pipeline_setup_t*> taken;
    for (int i = 0; i < 12; ++i)
        taken.push_back(context.take_pipeline_setup());
    EXPECT_EQ(context.pipeline_setup_chunk_count(), 1u);
    EXPECT_EQ(context.next_setup_chunk_size(), 24u);
    // The first chunk is used up by twelve setups, so the thirteenth opens the chunk of 24 and the
    // next size doubles to 48.
    taken.push_back(context.take_pipeline_setup());
    EXPECT_EQ(context.pipeline_setup_chunk_count(), 2u);
    EXPECT_EQ(context.next_setup_chunk_size(), 48u);
    context.give_back_pipeline_setup(taken.back());
    // A setup given back is handed out again before an unused one.
    EXPECT_EQ(context.take_pipeline_setup(), taken.back());
}

TEST_F(pipeline_setup_test, sampler_textures_come_from_the_material_or_the_engine_table)
{
    c_item_t* texture = find_sampler_texture(&material, "normcube");
    EXPECT_EQ(texture, &resources.engine_texture);
    EXPECT_EQ(resources.loaded_paths, std::vector<std::string>{"/system/special/normcube.tobj"});
    // A texture that was found comes with a reference, which the caller has to release.
    texture->release_reference();
    EXPECT_EQ(find_sampler_texture(&material, "no_such_sampler"), nullptr);
    EXPECT_EQ(find_sampler_texture(&material, "lighting.specular_lighting"), &resources.engine_texture);
    EXPECT_EQ(resources.loaded_paths.back(), "/material/deferred/render_textures/specular_lighting.tobj");
    resources.engine_texture.release_reference();
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

TEST(render_framebuffer, bindings_mark_render_targets_and_hold_their_textures)
{
    test::fake_resources_t resources;
    set_render_resource_access(&resources);
    c_item_t colour;
    c_item_t cube;
    // Each texture starts with one reference of the test's own, so the counts below are that one
    // plus the bindings.
    colour.add_reference();
    cube.add_reference();
    resources.sizes[&colour] = {256, 128};
    r_framebuffer_t* framebuffer = r_framebuffer_create();
    // Two odd values that no texture here has, to show that the sizes are left alone.
    uint32_t width = 7;
    uint32_t height = 9;
    framebuffer_get_size(framebuffer, width, height);
    EXPECT_EQ(width, 7u);  // nothing attached: unchanged
    // Set by hand, so that the next binding can be seen to clear it: a changed framebuffer has to
    // be validated again.
    framebuffer->flags |= r_framebuffer_t::flag_validated;

    framebuffer_set_binding(&colour, framebuffer);
    EXPECT_TRUE(colour.has_flag(item_render_target));
    EXPECT_EQ(colour.reference_count(), 2u);
    EXPECT_FALSE(framebuffer->flags & r_framebuffer_t::flag_validated);
    framebuffer_get_size(framebuffer, width, height);
    EXPECT_EQ(width, 256u);
    EXPECT_EQ(height, 128u);

    framebuffer_set_cube_bindings(&cube, framebuffer);
    EXPECT_EQ(colour.reference_count(), 1u);  // the old texture was let go
    // The test's own reference plus one for each of the six faces. Destroying the framebuffer
    // gives those six back.
    EXPECT_EQ(cube.reference_count(), 7u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(framebuffer->bindings[i].kind, r_target_cube_first + i);
    EXPECT_EQ(framebuffer->bindings[6].texture, nullptr);
    r_framebuffer_destroy(framebuffer);
    EXPECT_EQ(cube.reference_count(), 1u);
    set_render_resource_access(nullptr);
}

}  // namespace
}  // namespace zarel
