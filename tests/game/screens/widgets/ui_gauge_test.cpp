// Gauges: the angle a value maps to and the setters' clamps, the needle
// turning at 150 degrees a second or jumping, a range of 0 drawing at `min`,
// and the corners of an 8 x 32 needle about its pivot as the prototype the
// pipeline receives reads them, with a material whose texture has that size.
#include "game/screens/widgets/ui_gauge.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "render/canvas.h"
#include "render/material.h"
#include "render/texture_object.h"
#include "support/recording_draw_context.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr uint32_t needle_width = 8;
constexpr uint32_t needle_height = 32;
constexpr const char* needle_material_text = "material : \"dry.tex.over.fx\"\n{\n}\n";

class gauge : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(acquire_default_unit_system());
        frame_clock_init();
        fs_startup();
        folder_.put("ui/needle.mat", needle_material_text);
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(4u << 20);
        loader_ = std::make_unique<extension_loader_t>(".mat", &material_u::descriptor);
        server_->manager().register_loader(loader_.get());
        canvas_init();
        // The material stays loaded with an 8 x 32 texture of its own: the
        // gauge finds it so when it asks.
        needle_ = load_material("/ui/needle.mat");
        ASSERT_TRUE(needle_);
        give_texture(needle_, needle_width, needle_height);
    }
    static void give_texture(const resource_tie_t<material_u>& material, uint32_t w, uint32_t h)
    {
        c_item_t* item = material.get()->get_item();
        auto* record = static_cast<material_t*>(item->lock_data());
        texobj_data_t texture;
        texture.header.map_type = tobj_map_2d;
        texture.width = w;
        texture.height = h;
        texture.depth = 1;
        if (c_item_t* made = texobj_create("", texture)) {
            record->textures[0].assign(made);
            made->release_reference();
        }
        item->unlock_data();
    }
    void TearDown() override
    {
        gauge_.reset();
        needle_.reset();
        canvas_shutdown();
        server_->manager().flush(nullptr);
        server_->manager().unregister_loader(loader_.get());
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        if (vprocess* init = find_process("init"))
            kill_process(init);
        frame_clock_release();
        release_default_unit_system();
    }
    // A gauge over (100..200, 400 down to 300): its centre is (150, 350).
    ui_gauge_u* make(const char* material = "/ui/needle.mat")
    {
        owner_ptr_ret_t<ui_gauge_u> made = create_default_unit<ui_gauge_u>();
        gauge_.move_assign(std::move(made));
        gauge_->set_coords({100.0f, 200.0f, 400.0f, 300.0f});
        gauge_->material.assign_cstr(material);
        gauge_->xref_pos = 4;
        gauge_->yref_pos = 28;
        gauge_->init_after_load();
        return gauge_.get();
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<resource_loader_t> loader_;
    owner_ptr_t<ui_gauge_u> gauge_;
    resource_tie_t<material_u> needle_;
};

TEST_F(gauge, values_map_between_min_and_max_and_the_setters_clamp)
{
    ui_gauge_u* g = make();
    const std::pair<float, float> angles[] = {{50.0f, 0.0f}, {100.0f, 90.0f}, {0.0f, -90.0f}, {25.0f, -45.0f}};
    for (const auto& [value, angle] : angles) {
        g->set_value(value);
        EXPECT_FLOAT_EQ(g->target_angle(), angle) << value;
    }
    EXPECT_EQ(g->set_value(130.0f), 25.0f);
    EXPECT_EQ(g->value, 100.0f);
    g->set_value(-5.0f);
    EXPECT_EQ(g->value, 0.0f);
    g->set_value(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(g->value, 0.0f);
    // The setters give no negative angle, though the key and default do.
    EXPECT_EQ(g->set_min(-90.0f), -90.0f);
    EXPECT_EQ(g->min, 0.0f);
    g->set_max(400.0f);
    EXPECT_EQ(g->max, 360.0f);
    g->set_max(360.0f);
    EXPECT_EQ(g->max, 360.0f);
}

// A range of 0 would divide into a NaN angle: the needle shows `min`.
TEST_F(gauge, a_range_that_is_no_positive_number_shows_min)
{
    ui_gauge_u* g = make();
    g->set_value(40.0f);
    for (float range : {0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()}) {
        g->set_range(range);
        EXPECT_EQ(g->target_angle(), -90.0f) << range;
        g->set_value_now(40.0f);
        test::recording_pipeline_t pipeline;
        g->geometry_pass(&pipeline);
        EXPECT_EQ(g->current_angle, -90.0f) << range;
        EXPECT_TRUE(std::isfinite(g->vertices()[0].position[0]));
    }
}

TEST_F(gauge, the_needle_turns_at_150_degrees_a_second_or_jumps)
{
    ui_gauge_u* g = make();
    // Fresh: from -100 to value 0's -90 in a fifteenth of a second.
    EXPECT_EQ(g->current_angle, -100.0f);
    g->step_angle(0.05f);
    EXPECT_FLOAT_EQ(g->current_angle, -92.5f);
    g->step_angle(0.05f);
    EXPECT_EQ(g->current_angle, -90.0f);

    g->set_value_now(50.0f);
    g->step_angle(0.1f);
    EXPECT_EQ(g->current_angle, 0.0f);
    g->set_value(100.0f);
    for (int frame = 0; frame < 5; ++frame)
        g->step_angle(0.1f);
    EXPECT_FLOAT_EQ(g->current_angle, 75.0f);
    g->step_angle(0.1f);
    EXPECT_FLOAT_EQ(g->current_angle, 90.0f);
    g->step_angle(0.1f);
    EXPECT_FLOAT_EQ(g->current_angle, 90.0f);
    // Down again by the same rate, and at once without smooth_move.
    g->set_value(50.0f);
    g->step_angle(0.2f);
    EXPECT_FLOAT_EQ(g->current_angle, 60.0f);
    g->smooth_move = false;
    g->step_angle(0.001f);
    EXPECT_EQ(g->current_angle, 0.0f);
}

// Pivot (4, 28) of the 8 x 32 needle at the centre (150, 350) moved by
// (10, -20): at 0 degrees the corners lie 28 above and 4 below the pivot;
// at 90 the needle points right, (x, y) turned to (y, -x).
TEST_F(gauge, corners_turn_about_the_pivot_as_the_prototype_reads_them)
{
    ui_gauge_u* g = make();
    g->off_x = 10;
    g->off_y = -20;
    ASSERT_TRUE(g->has_material());
    EXPECT_EQ(g->image_width, needle_width);
    EXPECT_EQ(g->image_height, needle_height);
    struct case_t {
        float value;
        float corners[4][2];
    };
    const case_t cases[] = {
        {50.0f, {{156, 358}, {164, 358}, {156, 326}, {164, 326}}},
        {100.0f, {{188, 334}, {188, 326}, {156, 334}, {156, 326}}},
        {0.0f, {{132, 326}, {132, 334}, {164, 326}, {164, 334}}},
    };
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const case_t& c : cases) {
        test::recording_pipeline_t pipeline;
        g->set_value_now(c.value);
        g->geometry_pass(&pipeline);
        ASSERT_EQ(pipeline.added.size(), 1u);
        r_proto_t* proto = pipeline.added[0];
        EXPECT_EQ(proto, g->prototype());
        EXPECT_EQ(proto->packets, canvas_get_camera_packet());
        ASSERT_EQ(proto->vertex_refs.size(), 1u);
        const buffer_range_t vertices = proto->vertex_refs[0].range();
        ASSERT_EQ(vertices.count, 4u);
        EXPECT_EQ(vertices.data, g->vertices().data());
        const buffer_range_t indices = proto->index_refs.at(0).range();
        ASSERT_EQ(indices.count, 6u);
        const auto* index = static_cast<const uint16_t*>(indices.data);
        EXPECT_EQ((std::array<uint16_t, 6>{index[0], index[1], index[2], index[3], index[4], index[5]}),
                  (std::array<uint16_t, 6>{0, 1, 2, 2, 1, 3}));
        const auto* quad = static_cast<const pct_vertex_t*>(vertices.data);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad[i].position[0], c.corners[i][0], 1e-3f) << c.value << " corner " << i;
            EXPECT_NEAR(quad[i].position[1], c.corners[i][1], 1e-3f) << c.value << " corner " << i;
            EXPECT_EQ(quad[i].tex_coord[0], uv[i][0]);
            EXPECT_EQ(quad[i].tex_coord[1], uv[i][1]);
            EXPECT_EQ(quad[i].color, 0xFFFFFFFFu);
        }
    }
    g->set_color(0x80402010u);
    test::recording_pipeline_t pipeline;
    g->geometry_pass(&pipeline);
    EXPECT_EQ(g->vertices()[3].color, 0x80402010u);
}

TEST_F(gauge, without_its_material_or_hidden_nothing_is_drawn)
{
    test::recording_pipeline_t pipeline;
    ui_gauge_u* g = make("/ui/missing.mat");
    EXPECT_FALSE(g->has_material());
    g->geometry_pass(&pipeline);
    EXPECT_TRUE(pipeline.added.empty());
    g = make("");
    g->geometry_pass(&pipeline);
    EXPECT_TRUE(pipeline.added.empty());
    g = make();
    g->set_visible(false);
    g->geometry_pass(&pipeline);
    EXPECT_TRUE(pipeline.added.empty());
    // A material that appears later is taken with the next refresh of flag 4.
    folder_.put("ui/late.mat", needle_material_text);
    g = make("/ui/late_not_yet.mat");
    g->material.assign_cstr("/ui/late.mat");
    g->refresh(4);
    g->geometry_pass(&pipeline);
    EXPECT_EQ(pipeline.added.size(), 1u);
}

}  // namespace
}  // namespace zarel
