#include "render/render_pipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/render_recorder.h"

namespace zarel {
namespace {

// Depth clears among the draws, in one stream.
struct clear_recorder_t : test::recording_context_t {
    void clear(bool color, bool depth, bool stencil) override
    {
        drawn.push_back(std::string("clear ") + (color ? "c" : "") + (depth ? "d" : "") + (stencil ? "s" : ""));
    }
};

// Prototypes whose materials' effects have passes for some of the pipeline
// passes, drawn through the recorder.
class render_pipeline_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        render_init();
        set_render_resource_access(&resources);
        set_current_render_context(&context);
        for (const char* name : {"opaque", "decal", "transparent", "blend", "ui"})
            passes[name] = std::make_unique<test::fake_pass_t>(test::fake_pass_t{name, test::token_of(name)});
    }
    void TearDown() override
    {
        protos.clear();
        EXPECT_EQ(proto_live_count(), 0u);
        set_current_render_context(nullptr);
        set_render_resource_access(nullptr);
        render_shutdown();
    }

    // A prototype with its own material whose effect takes the named passes.
    r_proto_t* make_proto(const std::string& label, std::vector<std::string> pass_names)
    {
        protos.push_back(test::make_test_proto(resources, context, passes, label, pass_names));
        return protos.back()->proto.get();
    }

    test::fake_resources_t resources;
    clear_recorder_t context;
    std::map<std::string, std::unique_ptr<test::fake_pass_t>> passes;
    std::vector<std::unique_ptr<test::test_proto_t>> protos;
};

TEST_F(render_pipeline_test, passes_are_drawn_in_order_and_only_the_sorted_ones_are_sorted)
{
    struct item_t {
        const char* label;
        std::vector<std::string> passes;
    };
    const item_t items[] = {
        {"hud", {"ui"}},
        {"glass", {"transparent", "blend"}},
        {"road", {"opaque", "decal"}},
        {"truck", {"opaque", "opaque", "transparent"}},  // two passes of one pipeline pass: two items
        {"smoke", {"blend"}},
    };
    render_pipeline_t pipeline;
    for (const item_t& item : items)
        pipeline.add(make_proto(item.label, item.passes));
    context.calls.clear();
    pipeline.draw();

    EXPECT_EQ(context.drawn, (std::vector<std::string>{"road/opaque", "truck/opaque", "truck/opaque", "road/decal",
                                                       "glass/transparent", "truck/transparent", "glass/blend",
                                                       "smoke/blend", "hud/ui"}));
    EXPECT_EQ(context.calls, (std::vector<std::string>{"sort 0 3", "sort 0 1", "sort 0 2"}));

    // The context may reorder a sorted pass; blend and ui keep the order of add.
    context.drawn.clear();
    context.reverse_sorted_ranges = true;
    pipeline.draw();
    EXPECT_EQ(context.drawn, (std::vector<std::string>{"truck/opaque", "truck/opaque", "road/opaque", "road/decal",
                                                       "truck/transparent", "glass/transparent", "glass/blend",
                                                       "smoke/blend", "hud/ui"}));
}

TEST_F(render_pipeline_test, a_split_draws_everything_before_it_first)
{
    render_pipeline_t pipeline;
    pipeline.add(make_proto("a", {"ui", "opaque"}));
    pipeline.add(make_proto("b", {"blend"}));
    pipeline.flush();
    pipeline.flush();  // an empty sub-batch draws nothing
    pipeline.add(make_proto("c", {"opaque", "ui"}));
    EXPECT_EQ(pipeline.batch().sub_batch_count(), 3u);
    context.calls.clear();
    pipeline.draw();
    EXPECT_EQ(context.drawn, (std::vector<std::string>{"a/opaque", "b/blend", "a/ui", "c/opaque", "c/ui"}));
    EXPECT_EQ(context.calls, (std::vector<std::string>{"sort 0 1", "sort 1 1"}));
}

TEST_F(render_pipeline_test, an_empty_pipeline_draws_nothing_even_after_a_split)
{
    render_pipeline_t pipeline;
    pipeline.flush();
    EXPECT_EQ(pipeline.batch().sub_batch_count(), 2u);
    pipeline.draw();
    EXPECT_TRUE(context.drawn.empty());
    EXPECT_TRUE(context.calls.empty());
}

TEST_F(render_pipeline_test, setups_are_cached_and_reset_frees_the_last_references)
{
    render_pipeline_t pipeline;
    r_proto_t* proto = make_proto("a", {"opaque", "decal"});
    pipeline.add(proto);
    pipeline.add(proto);
    EXPECT_EQ(proto->pipeline_count, 2u);
    EXPECT_EQ(context.live_items, 2);
    // Passes the effect lacks get no setup and no cache entry.
    EXPECT_EQ(proto->setups.size(), 2u);
    pipeline.reset();
    EXPECT_EQ(proto->pipeline_count, 0u);
    EXPECT_EQ(pipeline.batch().passes().size(), 5u);

    // The pipeline's reference is the last one: reset frees the prototype and its items.
    pipeline.add(proto);
    protos.back()->proto.reset();
    EXPECT_EQ(proto_live_count(), 1u);
    pipeline.draw();
    pipeline.reset();
    EXPECT_EQ(proto_live_count(), 0u);
    EXPECT_EQ(context.live_items, 0);
    EXPECT_EQ(passes["opaque"]->references, 0);
    EXPECT_EQ(protos.back()->effect.references, 0);
}

TEST_F(render_pipeline_test, a_scene_pipeline_flush_draws_and_empties_it)
{
    scene_pipeline_t pipeline;
    pipeline.add(make_proto("a", {"blend"}));
    pipeline.flush();
    EXPECT_EQ(context.drawn, std::vector<std::string>{"a/blend"});
    EXPECT_EQ(pipeline.batch().prototype_count(), 0u);
    EXPECT_EQ(pipeline.batch().sub_batch_count(), 1u);
    EXPECT_EQ(pipeline.batch().passes().size(), 5u);
    for (const auto& entry : pipeline.batch().passes())
        EXPECT_TRUE(entry.items.empty());
    pipeline.clear();
    EXPECT_TRUE(pipeline.batch().passes().empty());
}

// The sky is drawn after what came before it and its depth is cleared
// before what follows, so the scene lies in front of it; a sky that drew
// nothing clears nothing. The scene pipeline's flush inside the mode keeps
// the sky behind as well.
TEST_F(render_pipeline_test, the_sky_mode_puts_the_sky_behind_what_follows)
{
    r_proto_t* before = make_proto("before", {"opaque"});
    r_proto_t* sky = make_proto("sky", {"opaque", "blend"});
    r_proto_t* scene = make_proto("scene", {"opaque"});

    render_pipeline_t batched;
    batched.add(before);
    batched.set_sky_mode(true);
    batched.set_sky_mode(true);  // no second split
    EXPECT_TRUE(batched.sky_mode());
    batched.add(sky);
    batched.set_sky_mode(false);
    batched.set_sky_mode(false);
    batched.add(scene);
    EXPECT_EQ(batched.batch().sub_batch_count(), 3u);
    batched.draw();
    EXPECT_EQ(context.drawn, (std::vector<std::string>{"before/opaque", "sky/opaque", "sky/blend", "clear d",
                                                        "scene/opaque"}));

    context.drawn.clear();
    batched.reset();
    batched.set_sky_mode(true);
    batched.set_sky_mode(false);
    batched.add(scene);
    batched.draw();
    EXPECT_EQ(context.drawn, std::vector<std::string>{"scene/opaque"});
    batched.reset();

    context.drawn.clear();
    scene_pipeline_t immediate;
    immediate.set_sky_mode(true);
    immediate.add(sky);
    immediate.flush();
    immediate.set_sky_mode(false);
    immediate.add(scene);
    immediate.flush();
    EXPECT_EQ(context.drawn, (std::vector<std::string>{"sky/opaque", "sky/blend", "clear d", "scene/opaque"}));
}

// The game keeps one scene pipeline from frame to frame: a frame drawn by it
// after another, in the game's order (the sky, the map, a flush, the truck,
// a flush), draws exactly what a new pipeline draws and holds nothing after.
TEST_F(render_pipeline_test, a_scene_pipeline_kept_across_frames_draws_each_as_a_new_one_would)
{
    r_proto_t* sky = make_proto("sky", {"opaque", "blend"});
    r_proto_t* road = make_proto("road", {"opaque", "decal"});
    r_proto_t* truck = make_proto("truck", {"opaque", "transparent"});
    const auto frame = [&](scene_pipeline_t& pipeline) {
        context.drawn.clear();
        pipeline.set_sky_mode(true);
        pipeline.add(sky);
        pipeline.set_sky_mode(false);
        pipeline.add(road);
        pipeline.flush();
        pipeline.add(truck);
        pipeline.flush();
        EXPECT_EQ(pipeline.batch().prototype_count(), 0u);
        EXPECT_EQ(pipeline.batch().sub_batch_count(), 1u);
        EXPECT_TRUE(pipeline.batch().behind_sub_batches().empty());
        EXPECT_EQ(sky->pipeline_count + road->pipeline_count + truck->pipeline_count, 0u);
        return context.drawn;
    };
    scene_pipeline_t fresh;
    const std::vector<std::string> expected = frame(fresh);
    EXPECT_EQ(expected, (std::vector<std::string>{"sky/opaque", "sky/blend", "clear d", "road/opaque", "road/decal",
                                                  "truck/opaque", "truck/transparent"}));
    scene_pipeline_t kept;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame(kept), expected) << "frame " << i;
}

// The main view: the map's solid passes drawn first, then the sky at the
// far plane through a pipeline of its own that clears no depth, then the
// map's blended passes over both; what is added after the solid flush
// joins the passes of the next one.
TEST_F(render_pipeline_test, the_solid_passes_draw_first_and_a_sky_at_the_far_plane_clears_no_depth)
{
    r_proto_t* map = make_proto("map", {"opaque", "decal", "transparent", "blend", "ui"});
    r_proto_t* sky = make_proto("sky", {"opaque", "ui"});
    r_proto_t* glare = make_proto("glare", {"ui"});
    r_proto_t* late = make_proto("late", {"opaque", "blend"});

    scene_pipeline_t scene;
    scene.add(map);
    scene.flush_solid();
    EXPECT_EQ(context.drawn, (std::vector<std::string>{"map/opaque", "map/decal"}));

    scene_pipeline_t far;
    far.set_sky_at_far_plane(true);
    far.set_sky_mode(true);
    far.add(sky);
    far.flush();
    far.add(glare);
    far.set_sky_mode(false);
    far.flush();
    EXPECT_TRUE(far.batch().behind_sub_batches().empty());

    scene.add(late);
    scene.flush();
    EXPECT_EQ(context.drawn,
              (std::vector<std::string>{"map/opaque", "map/decal", "sky/opaque", "sky/ui", "glare/ui", "late/opaque",
                                        "map/transparent", "map/blend", "late/blend", "map/ui"}));
    EXPECT_EQ(scene.batch().prototype_count(), 0u);
    EXPECT_EQ(map->pipeline_count + sky->pipeline_count + glare->pipeline_count + late->pipeline_count, 0u);
}

}  // namespace
}  // namespace zarel
