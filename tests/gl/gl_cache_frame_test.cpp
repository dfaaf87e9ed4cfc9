// Three roads in a row, as the road builder makes them, drawn through the
// OpenGL back end twice: piece by piece, then from the segment cache's shared
// buffers. The frames match, and the cache hands the pipeline one prototype
// an entry instead of one a piece.
#include <memory>
#include <vector>

#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_pp_model.h"
#include "gl_road_world.h"
#include "raw_gl.h"
#include "render/render_pipeline.h"
#include "render/resource_unit_tie.h"
#include "support/matrix_product.h"
#include "support/open_draw_context.h"

namespace zarel::test {
namespace {

constexpr int32_t metres = 256;
constexpr uint32_t road_count = 3;
constexpr float road_length = 30.0f;
// The camera 3 m up and 2 m behind the first road's start, looking along
// the roads.
constexpr int32_t camera_at[3] = {0, 3 * metres, 2 * metres};

const unit_descriptor_t* const classes[] = {&segment_pp_model_u::descriptor, &node_item_u::descriptor,
                                            &core_road_item_u::descriptor,   &road_look_u::descriptor,
                                            &segment_cache_base_u::descriptor, &segment_cache_u::descriptor};

// Counts what it is handed, then draws it as the plain pipeline does.
class counting_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t* proto) override
    {
        ++added;
        render_pipeline_t::add(proto);
    }
    uint32_t added = 0;
};

class gl_cache_frame_threads : public gl_road_world_test {
public:
    gl_cache_frame_threads() : gl_road_world_test(classes) {}
    void SetUp() override
    {
        gl_road_world_test::SetUp();
        cache_.assign(static_cast<segment_cache_u*>(
            unit_system_t::create_unit(services_.server->unit_system(), &segment_cache_u::descriptor)));
    }
    void TearDown() override
    {
        // The entries go with their last members, and their prototypes and
        // buffers with them, while the context is there.
        for (owner_ptr_t<core_road_item_u>& road : roads_) {
            if (cache_)
                cache_->uncache_item(road.get(), false);
            road->segment = nullptr;
        }
        cache_.reset();
        run_deferred_unit_destruction();
        segments_.clear();
        roads_.clear();
        nodes_.clear();
        look_.reset();
        gl_road_world_test::TearDown();
    }

    // Roads of 30 m along -z from the map's zero point, each segment built
    // by the visual step with its job run here, shown and ready.
    void build_roads()
    {
        owner_ptr_ret_t<road_look_u> look = create_default_unit<road_look_u>();
        look_.adopt(look);
        road_look_u& l = *look_.get();
        l.road_size_left = l.road_size_right = 4.5f;
        l.road_offset = 1.5f;
        l.tex1_right = l.tex1_left = 1.0f;
        l.trans_tex1_center = 1.0f;
        l.center_line_left_style = 1;
        l.outer_line_style = 4;
        l.use_perlin = false;
        nodes_.resize(road_count + 1);
        for (uint32_t i = 0; i <= road_count; ++i) {
            owner_ptr_ret_t<node_item_u> node = create_default_unit<node_item_u>();
            nodes_[i].adopt(node);
            nodes_[i]->position[2] = -int32_t(i) * int32_t(road_length) * metres;
            nodes_[i]->direction = {0.0f, 0.0f, -1.0f};
        }
        roads_.resize(road_count);
        for (uint32_t i = 0; i < road_count; ++i) {
            owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
            roads_[i].adopt(made);
            core_road_item_u& road = *roads_[i].get();
            road.attach_nodes(nodes_[i].get(), nodes_[i + 1].get());
            road.look.assign(look_.get());
            road.length = road_length;
            road.item_flags = ROAD_city;
            road.right.quad_count = road.left.quad_count = 0;
            segments_.push_back(std::make_unique<segment_t>());
            segment_t& segment = *segments_.back();
            ASSERT_TRUE(build_visual_here(segment, &road));
            segment.flags |= SEGF_ready | SEGF_shown;
            segment.owner.assign(&road);
            road.segment = &segment;
        }
    }

    std::vector<std::unique_ptr<segment_t>> segments_;
    owner_ptr_t<road_look_u> look_;
    std::vector<owner_ptr_t<node_item_u>> nodes_;
    std::vector<owner_ptr_t<core_road_item_u>> roads_;
    link_ptr_t<segment_cache_u> cache_;
};

TEST_F(gl_cache_frame_threads, the_cache_draws_the_pieces_in_one_draw_an_entry)
{
    recording_handler_t log;
    context_.set_projection(perspective(1.2f, 0.5f, 90.0f));
    build_roads();
    ASSERT_EQ(segments_.size(), size_t(road_count));
    c_item_t* checker = load("/material/samples/checker.mat");
    ASSERT_NE(checker, nullptr);
    uint32_t pieces = 0;
    for (const std::unique_ptr<segment_t>& segment : segments_) {
        for (uint32_t i = 0; i < segment->pieces.count(); ++i) {
            if (segment->pieces[i].indices.count() == 0)
                continue;
            segment_setup_piece_render(*segment, int32_t(i), checker, 0);
            segment->pieces[i].packets[packet_slot_camera].assign(camera_.get());
            ++pieces;
        }
        segment_compute_piece_bounds(*segment);
    }
    open_draw_context_t view;
    for (int axis = 0; axis < 3; ++axis)
        view.view_origin[axis] = camera_at[axis];

    clear_to(0.1f, 0.2f, 0.3f);
    counting_pipeline_t one_by_one;
    view.pipeline = &one_by_one;
    for (const std::unique_ptr<segment_t>& segment : segments_)
        segment->draw(&view);
    one_by_one.draw();
    const std::vector<uint8_t> reference = pixels();
    EXPECT_EQ(one_by_one.added, pieces);

    segment_cache_u& cache = *cache_.get();
    for (owner_ptr_t<core_road_item_u>& road : roads_)
        cache.cache_item(road.get(), false);
    cache.rebuild_buffers();
    clear_to(0.1f, 0.2f, 0.3f);
    counting_pipeline_t cached;
    view.pipeline = &cached;
    cache.render_items(&view, false);
    for (const std::unique_ptr<segment_t>& segment : segments_)
        segment->draw(&view);
    cached.draw();
    const std::vector<uint8_t> drawn = pixels();
    context_.init_mode_resources(width, height);

    EXPECT_EQ(cached.added, cache.entry_count());
    EXPECT_LT(cache.entry_count() * 4, pieces);
    expect_frames_nearly_match(drawn, reference);
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

}  // namespace
}  // namespace zarel::test
