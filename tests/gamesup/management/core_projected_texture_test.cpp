#include "gamesup/management/core_projected_texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gamesup/segment/segment.h"
#include "map_test_support.h"
#include "render/effect_manager.h"
#include "support/null_render_context.h"
#include "support/resource_services.h"
#include "support/temp_folder.h"
#include "system/resource_item.h"

namespace zarel {
namespace {

const char* const primary = "/material/decal/primary.mat";
const char* const secondary = "/material/decal/secondary.mat";

// The texture's packets: slot 0 its own, slot 1 the projected segment's.
// The materials load through a memory server from a folder of the test's.
class core_projected_texture : public test::map_fixture {
protected:
    void SetUp() override
    {
        services_.start(1u << 20);
        services_.mount(folder_.path());
        set_current_render_context(&context_);
        folder_.put("effect/generic/dry.void.rfx", "effect \"dry.void\" { render { class : \"dry\" technique_count : 1 "
                                                   "technique { predicate { \"any\" } } } }");
        folder_.put("material/decal/primary.mat", "material : \"dry.void\" { }");
        folder_.put("material/decal/secondary.mat", "material : \"dry.void\" { }");
        effect_manager_add_directory("/effect/generic");
        map_fixture::SetUp();
        protos_before_ = proto_live_count();

        owner_ptr_ret_t<core_projected_texture_u> made = create_default_unit<core_projected_texture_u>();
        texture_.adopt(made);
        texture_->packets.set_count(2);
        texture_->packets[0].assign(new_packet());
        texture_->primary_material = primary;
    }
    void TearDown() override
    {
        texture_.reset();
        segments_.clear();
        packets_.clear();
        sources_.clear();
        EXPECT_EQ(proto_live_count(), protos_before_);
        map_fixture::TearDown();
        set_current_render_context(nullptr);
        services_.stop_processes();
        services_.finish();
    }

    parameter_packet_u* new_packet()
    {
        owner_ptr_ret_t<parameter_packet_u> made = create_default_unit<parameter_packet_u>();
        packets_.emplace_back();
        packets_.back().adopt(made);
        return packets_.back().get();
    }
    // A source prototype whose index buffer holds `index_bytes` elements
    // (no stream: one element a byte) and whose vertex buffer holds 40.
    r_proto_t* source_proto(uint32_t index_bytes, int32_t count_override = -1)
    {
        sources_.push_back(smart_proto_t::adopt(proto_alloc()));
        r_proto_t* proto = sources_.back().get();
        proto->primitive_type = r_triangle_strip;
        proto->first_element = 3;
        proto->element_count_override = count_override;
        proto->vertex_refs.emplace_back(nullptr, r_buffer_create(40, r_buffer_sysmem), nullptr, nullptr, -1);
        if (index_bytes)
            proto->index_refs.emplace_back(nullptr, r_buffer_create(index_bytes, r_buffer_sysmem), nullptr, nullptr,
                                           -1);
        return proto;
    }
    // A complete segment of a new item in tree 0 over the box 0..10, its
    // origin 256 m along x, with a packet of its own.
    segment_t* ready_segment(test::test_item_u** owner = nullptr)
    {
        segments_.push_back(std::make_unique<segment_t>());
        segment_t* segment = segments_.back().get();
        test::test_item_u* item = add_item({0, 0, 0}, {10, 10, 10});
        item->segment = segment;
        segment->owner.assign(item);
        segment->flags = SEGF_ready;
        segment->origin[0] = 256 * 256;
        segment->packet.assign(new_packet());
        if (owner)
            *owner = item;
        return segment;
    }
    // A finished piece has the triangles its builder made.
    static void add_piece(segment_t* segment, r_proto_t* proto, uint32_t flags = 0, bool finished = true)
    {
        const uint32_t n = segment->pieces.count();
        segment->pieces.set_count(n + 1);
        fill_piece(segment->pieces[n], proto, flags, finished);
    }
    static void fill_piece(segment_data_t& piece, r_proto_t* proto, uint32_t flags = 0, bool finished = true)
    {
        piece.proto = smart_proto_t(proto);
        piece.centre = {1.0f, 2.0f, 3.0f};
        piece.radius = 0.5f;
        piece.flags = flags;
        if (finished)
            piece.indices.set_count(3);
    }
    std::vector<std::string> piece_materials() const
    {
        std::vector<std::string> names;
        for (const auto& piece : texture_->pieces) {
            const c_item_t* material = piece->proto->material;
            names.push_back(material ? material->name().c_str() : "-");
        }
        return names;
    }
    size_t pieces_of(const kdop_item_u* item) const
    {
        size_t count = 0;
        for (const auto& piece : texture_->pieces)
            count += piece->item.get() == item;
        return count;
    }

    test::temp_folder_t folder_;
    test::resource_services_t services_;
    test::null_render_context_t context_;
    owner_ptr_t<core_projected_texture_u> texture_;
    std::vector<owner_ptr_t<parameter_packet_u>> packets_;
    std::vector<smart_proto_t> sources_;
    std::vector<std::unique_ptr<segment_t>> segments_;
    uint32_t protos_before_ = 0;
};

// The controller's walk hands over complete segments; every finished piece
// that is not skipped, the joint piece first, becomes a prototype of the
// texture's own drawing the piece's buffers.
TEST_F(core_projected_texture, the_walk_projects_the_finished_pieces_of_complete_segments)
{
    test::test_item_u* item = nullptr;
    segment_t* segment = ready_segment(&item);
    r_proto_t* extra = source_proto(0);
    r_proto_t* indexed = source_proto(36);
    r_proto_t* counted = source_proto(36, 12);
    segment->joint_piece = std::make_unique<segment_data_t>();
    fill_piece(*segment->joint_piece, extra);
    add_piece(segment, indexed);
    add_piece(segment, source_proto(8), SEGP_no_surface);
    add_piece(segment, source_proto(8), 0, false);
    add_piece(segment, counted);
    segment_t unready;
    test::test_item_u* waiting = add_item({0, 0, 0}, {1, 1, 1});
    waiting->segment = &unready;
    controller->rebuild_kdop_trees();

    controller->collect_projected_items(*texture_.get(), test::box_bounds({-5, -5, -5}, {5, 5, 5}),
                                        controller->tree(0).root());
    ASSERT_EQ(texture_->covered_items.count(), 1u);
    EXPECT_EQ(texture_->covered_items.at(0), item);
    EXPECT_EQ(texture_->timers, std::vector<float>{0.0f});
    EXPECT_EQ(texture_->packets[1].get(), segment->packet.get());
    ASSERT_EQ(texture_->pieces.size(), 3u);

    // Extra piece: whole vertex buffer; indexed: whole index buffer; the
    // third keeps its own count.
    const r_proto_t* sources[] = {extra, indexed, counted};
    const int32_t counts[] = {40, 36, 12};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const core_projected_texture_u::proto_owner_t& owner = *texture_->pieces[size_t(i)];
        const r_proto_t* proto = owner.proto.get();
        EXPECT_NE(proto, sources[i]);
        EXPECT_EQ(proto->primitive_type, uint32_t(r_triangle_strip));
        EXPECT_EQ(proto->first_element, 3u);
        EXPECT_EQ(proto->element_count_override, counts[i]);
        ASSERT_EQ(proto->vertex_refs.size(), 1u);
        EXPECT_EQ(proto->vertex_refs[0].buffer, sources[i]->vertex_refs[0].buffer);
        EXPECT_EQ(proto->index_refs.size(), sources[i]->index_refs.size());
        EXPECT_EQ(proto->packets, &owner.packets);
        ASSERT_EQ(owner.packets.count(), 2u);
        EXPECT_EQ(owner.packets[0].get(), texture_->packets[0].get());
        EXPECT_EQ(owner.packets[1].get(), segment->packet.get());
        EXPECT_EQ(owner.item.get(), item);
    }
    EXPECT_EQ(piece_materials(), std::vector<std::string>(3, primary));

    // Centre (257, 2, 3), radius 0.5, the diagonal axes from the centre.
    const kdop_bounds_t& box = texture_->pieces[1]->box;
    const float centres[5] = {257.0f, 2.0f, 3.0f, 130.0f, 127.0f};
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_FLOAT_EQ(box.minima[axis], centres[axis] - 0.5f) << axis;
        EXPECT_FLOAT_EQ(box.maxima[axis], centres[axis] + 0.5f) << axis;
    }
}

// Flag bit 2 asks for the secondary material too, first, when one is named.
TEST_F(core_projected_texture, the_secondary_material_comes_first_when_named_and_asked_for)
{
    const struct {
        const char* secondary_name;
        uint32_t flags;
        std::vector<std::string> materials;
    } cases[] = {
        {"", SEGP_secondary_projection, {primary}},
        {secondary, 0, {primary}},
        {secondary, SEGP_secondary_projection, {secondary, primary}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.secondary_name) + " " + std::to_string(c.flags));
        texture_->secondary_material = c.secondary_name;
        segment_t* segment = ready_segment();
        add_piece(segment, source_proto(6), c.flags);
        texture_->project_onto_segment(segment);
        EXPECT_EQ(piece_materials(), c.materials);
        texture_->remove_item(segment);
        EXPECT_TRUE(texture_->pieces.empty());
    }
}

// An item met again keeps its pieces and restarts its timer; one not met
// for 2.0 s stays, a moment more drops it with its pieces, and so does
// losing its segment.
TEST_F(core_projected_texture, covered_items_age_and_are_dropped_after_two_seconds)
{
    test::test_item_u* met = nullptr;
    segment_t* met_segment = ready_segment(&met);
    add_piece(met_segment, source_proto(6));
    for (int frame = 0; frame < 8; ++frame) {
        texture_->project_onto_segment(met_segment);
        texture_->project_onto_segment(met_segment);
        texture_->update(0.75f);
    }
    EXPECT_EQ(texture_->covered_items.count(), 1u);
    EXPECT_EQ(pieces_of(met), 1u);

    const struct {
        const char* what;
        std::vector<float> steps;
        bool kept;
    } cases[] = {
        {"2.0 s at once", {2.0f}, true},
        {"2.0 s in four steps", {0.5f, 0.5f, 0.5f, 0.5f}, true},
        {"a moment more", {2.0f, 0.001f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        texture_->project_onto_segment(met_segment);
        for (float step : c.steps)
            texture_->update(step);
        EXPECT_EQ(texture_->covered_items.count(), c.kept ? 1u : 0u);
        EXPECT_EQ(texture_->timers.size(), texture_->covered_items.count());
        EXPECT_EQ(pieces_of(met), c.kept ? 1u : 0u);
    }

    test::test_item_u* losing = nullptr;
    segment_t* lost_segment = ready_segment(&losing);
    add_piece(lost_segment, source_proto(6));
    texture_->project_onto_segment(met_segment);
    texture_->project_onto_segment(lost_segment);
    losing->segment = nullptr;
    texture_->update(0.1f);
    ASSERT_EQ(texture_->covered_items.count(), 1u);
    EXPECT_EQ(texture_->covered_items.at(0), met);
    EXPECT_EQ(texture_->pieces.size(), 1u);
    EXPECT_FLOAT_EQ(texture_->timers[0], 0.1f);
}

// Only the segment's own item goes, with its pieces; an item that is not
// covered changes nothing. A segment without pieces still covers its item.
TEST_F(core_projected_texture, removing_an_item_takes_only_its_own_pieces)
{
    segment_t* first = ready_segment();
    segment_t* bare = ready_segment();
    segment_t* last = ready_segment();
    segment_t* stranger = ready_segment();
    add_piece(first, source_proto(6));
    add_piece(first, source_proto(6));
    add_piece(last, source_proto(6));
    for (segment_t* segment : {first, bare, last})
        texture_->project_onto_segment(segment);
    EXPECT_EQ(texture_->covered_items.count(), 3u);
    EXPECT_EQ(texture_->pieces.size(), 3u);
    texture_->update(0.5f);

    texture_->remove_item(stranger);
    EXPECT_EQ(texture_->covered_items.count(), 3u);
    EXPECT_EQ(texture_->pieces.size(), 3u);
    texture_->remove_item(first);
    ASSERT_EQ(texture_->covered_items.count(), 2u);
    EXPECT_EQ(texture_->covered_items.at(0), bare->owner.get());
    EXPECT_EQ(texture_->covered_items.at(1), last->owner.get());
    ASSERT_EQ(texture_->pieces.size(), 1u);
    EXPECT_EQ(texture_->pieces[0]->item.get(), last->owner.get());
    EXPECT_EQ(texture_->timers, (std::vector<float>{0.5f, 0.5f}));
}

// A segment that changes its pieces without telling the texture: the covered
// pieces still point at the pieces as they were (a moved piece's place, an
// emptied one's arrays, the old count). They are no longer current, are not
// drawn, are let go at the next update and made again from the segment as it
// is when the walk meets it; an item met through another segment is covered
// again from that one.
TEST_F(core_projected_texture, pieces_of_a_segment_changed_under_them_are_made_again)
{
    const auto buffers = [this] {
        std::vector<r_buffer_t*> held;
        for (const auto& piece : texture_->pieces)
            held.push_back(piece->proto->vertex_refs.at(0).buffer);
        return held;
    };
    const auto current = [this] {
        std::vector<bool> flags;
        for (const auto& piece : texture_->pieces)
            flags.push_back(texture_->piece_current(*piece));
        return flags;
    };
    test::test_item_u* item = nullptr;
    segment_t* segment = ready_segment(&item);
    r_proto_t* road = source_proto(6);
    r_proto_t* detail = source_proto(8);
    r_proto_t* verge = source_proto(10);
    add_piece(segment, road);
    add_piece(segment, detail, 0x40);
    add_piece(segment, verge);
    texture_->project_onto_segment(segment);
    EXPECT_EQ(current(), (std::vector<bool>{true, true, true}));

    // The detail pieces dropped in place: the verge moves into the detail's
    // place, its own is emptied.
    segment->drop_detail_pieces();
    EXPECT_EQ(current(), (std::vector<bool>{true, false, false}));
    texture_->update(0.0f);
    EXPECT_TRUE(texture_->pieces.empty());
    EXPECT_EQ(texture_->covered_items.count(), 0u);
    texture_->project_onto_segment(segment);
    EXPECT_EQ(buffers(), (std::vector<r_buffer_t*>{road->vertex_refs[0].buffer, verge->vertex_refs[0].buffer}));
    EXPECT_EQ(current(), (std::vector<bool>{true, true}));

    // A piece given a new prototype in place.
    r_proto_t* remade = source_proto(12);
    segment->pieces[0].proto = smart_proto_t(remade);
    EXPECT_EQ(current(), (std::vector<bool>{false, true}));
    texture_->update(0.0f);
    EXPECT_TRUE(texture_->pieces.empty());

    // The item built into another segment: met through it, covered from it.
    texture_->project_onto_segment(segment);
    segments_.push_back(std::make_unique<segment_t>());
    segment_t* rebuilt = segments_.back().get();
    rebuilt->owner.assign(item);
    rebuilt->flags = SEGF_ready;
    rebuilt->packet.assign(new_packet());
    r_proto_t* fresh = source_proto(14);
    add_piece(rebuilt, fresh);
    item->segment = rebuilt;
    EXPECT_EQ(current(), (std::vector<bool>{false, false}));
    texture_->project_onto_segment(rebuilt);
    EXPECT_EQ(buffers(), std::vector<r_buffer_t*>{fresh->vertex_refs[0].buffer});
    EXPECT_EQ(current(), std::vector<bool>{true});
    EXPECT_EQ(texture_->covered_items.count(), 1u);
    EXPECT_EQ(texture_->timers.size(), 1u);
}

// The texture's prototypes go with it; the others' materials and buffers
// are let go of by the fixture's check of the live prototypes.
TEST_F(core_projected_texture, destroying_the_texture_lets_go_of_its_prototypes)
{
    segment_t* segment = ready_segment();
    add_piece(segment, source_proto(6));
    const uint32_t sources = proto_live_count();
    texture_->project_onto_segment(segment);
    EXPECT_EQ(proto_live_count(), sources + 1);
    texture_.reset();
    EXPECT_EQ(proto_live_count(), sources);
}

// The packet list must hold the slot of the segment's packet.
TEST(core_projected_texture_death, projecting_without_a_second_packet_slot_is_a_broken_contract)
{
    EXPECT_DEATH(
        {
            unit_bank_t bank;
            unit_system_t system(bank);
            set_default_unit_system(&system);
            owner_ptr_t<core_projected_texture_u> texture(create_default_unit<core_projected_texture_u>());
            texture->packets.set_count(1);
            segment_t segment;
            texture->project_onto_segment(&segment);
        },
        "Index outside array boundaries.");
}

}  // namespace
}  // namespace zarel
