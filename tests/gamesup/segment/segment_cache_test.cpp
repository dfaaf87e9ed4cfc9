// The segment caches over segments with chosen vertex counts and keys, with
// a render context whose device buffers keep the bytes they are given: the
// vertex limit, the entry search, the per-frame pacing, the refills, the
// drawing and the cube cache's ageing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../management/map_test_support.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_pp_model.h"
#include "render/render_context.h"
#include "support/null_render_context.h"
#include "support/recording_draw_context.h"
#include "system/cvar.h"

namespace zarel::test {
namespace {

// A device buffer that keeps its bytes and counts the fills.
class kept_buffer_t : public r_hw_buffer_t {
public:
    explicit kept_buffer_t(r_buffer_t* buffer) : owner_(buffer), bytes(buffer->size) {}
    void* open() override { return bytes.data(); }
    void close() override {}
    void fill(const void* data) override
    {
        std::memcpy(bytes.data(), data, bytes.size());
        ++fills;
    }
    void refill() override { r_buffer_refill(owner_); }

    r_buffer_t* owner_;
    std::vector<uint8_t> bytes;
    uint32_t fills = 0;
};

struct keeping_context_t : null_render_context_t {
    void create_hw_buffer(r_buffer_t* buffer) override
    {
        buffer->data = static_cast<r_hw_buffer_t*>(new kept_buffer_t(buffer));
        created_flags.push_back(buffer->flags);
    }
    void free_hw_buffer(r_buffer_t* buffer) override
    {
        delete static_cast<kept_buffer_t*>(buffer->hw());
        buffer->data = nullptr;
    }
    std::vector<uint32_t> created_flags;
};

kept_buffer_t& kept(r_buffer_t* buffer) { return *static_cast<kept_buffer_t*>(buffer->hw()); }

// A view that sees the spheres whose centre lies left of x = 100.
class half_view_t : public recording_draw_context_t {
public:
    bool is_visible(const vec3_t& centre, float) const override { return centre.x < 100.0f; }
};

class segment_caches : public map_fixture {
protected:
    void SetUp() override
    {
        map_fixture::SetUp();
        for (const unit_descriptor_t* d : {&parameter_packet_u::descriptor, &segment_pp_model_u::descriptor})
            register_unit_type(bank, d);
        set_segment_packet_maker(make_segment_model_packet);
        set_current_render_context(&context);
        segment_cache_vertex_limit_changed(nullptr, "0");
    }
    void TearDown() override
    {
        segment_cache_vertex_limit_changed(nullptr, "0");
        // The caches go with the controller, while the context that made
        // their buffers is still current; the segments outlive it here, so
        // their items let go of them first.
        for (const auto& segment : segments_) {
            static_cast<test_item_u*>(segment->owner.get())->segment = nullptr;
            segment->owner.reset();
        }
        packets_.clear();
        map_fixture::TearDown();
        segments_.clear();
        set_current_render_context(nullptr);
        set_segment_packet_maker(nullptr);
    }

    // A ready, shown segment of one item at the origin (1/256 m).
    segment_t& new_segment(const int32_t origin[3] = nullptr)
    {
        segments_.push_back(std::make_unique<segment_t>());
        segment_t& segment = *segments_.back();
        // The tests hold references to pieces: no move while they add.
        segment.pieces.reserve(16);
        if (origin)
            segment.set_origin(origin);
        segment.flags = SEGF_ready | SEGF_shown;
        test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
        item->segment = &segment;
        segment.owner.assign(item);
        return segment;
    }
    // A piece of n vertices (x = its index, y = the tag) and one triangle a
    // vertex after the first two, set up to draw; `fourth` picks its key.
    segment_data_t& add_piece(segment_t& segment, uint32_t n, uint32_t flags = 0, uint32_t fourth = 0, float tag = 0)
    {
        segment_data_t& piece = *segment_append_piece(segment);
        piece.vertices.set_count(n);
        for (uint32_t i = 0; i < n; ++i)
            piece.vertices[i].position = {float(i), tag, 0.0f};
        piece.indices.set_count(3);
        for (uint16_t i = 0; i < 3; ++i)
            piece.indices[i] = i;
        piece.flags = flags;
        segment_setup_piece_render(segment, int32_t(segment.pieces.count() - 1), nullptr, 0);
        piece.packets.set_count(4);
        piece.packets[3].assign(packet(fourth));
        piece.radius = 1.0f;
        return piece;
    }
    parameter_packet_u* packet(uint32_t which)
    {
        if (which == 0)
            return nullptr;
        while (packets_.size() < which) {
            owner_ptr_ret_t<parameter_packet_u> made = create_default_unit<parameter_packet_u>();
            packets_.emplace_back();
            packets_.back().adopt(made);
        }
        return packets_[which - 1].get();
    }
    static kdop_item_u* item_of(segment_t& segment) { return segment.owner.get(); }
    segment_cache_u& cache() { return *controller->segment_cache.get(); }
    segment_cache_cube_u& cube() { return *controller->segment_cache_cube.get(); }
    // Every queued item's pieces in their entries, the entries refilled.
    void settle()
    {
        while (cache().queued_count() > 0 || !cache().entries_to_refill().empty())
            cache().update();
        cache().refill_buffers();
    }
    static std::vector<uint16_t> indices_of(const segment_cache_item_t& entry)
    {
        std::vector<uint16_t> out(entry.indices_written);
        std::memcpy(out.data(), kept(entry.index_buffer).bytes.data(), out.size() * 2);
        return out;
    }
    static segment_vertex_t vertex_of(const segment_cache_item_t& entry, uint32_t i)
    {
        segment_vertex_t v;
        std::memcpy(&v, kept(entry.vertex_buffer).bytes.data() + i * sizeof v, sizeof v);
        return v;
    }

    keeping_context_t context;
    std::vector<std::unique_ptr<segment_t>> segments_;
    std::vector<owner_ptr_t<parameter_packet_u>> packets_;
};

TEST(segment_cache_limit, g_cache_vlimit_sets_the_entry_limit)
{
    // The limit is the largest until the variable first changes.
    EXPECT_EQ(segment_cache_vertex_limit(), 65535u);
    const struct {
        const char* text;
        uint32_t limit;
    } cases[] = {{"0", 65535}, {"70000", 65535}, {"-1", 65535}, {"0x4000", 16384}, {"020", 16}, {"300", 300}};
    for (const auto& c : cases) {
        ASSERT_TRUE(segment_cache_vertex_limit_changed(nullptr, c.text));
        EXPECT_EQ(segment_cache_vertex_limit(), c.limit) << c.text;
    }
    segment_cache_vertex_limit_changed(nullptr, "0");
}

// A piece of exactly the limit fills an empty entry; one vertex more stays
// out; two pieces of one key that together pass the limit take slots 0 and
// 1; another fourth packet is another key.
TEST_F(segment_caches, pieces_find_the_first_entry_of_their_key_with_room)
{
    segment_cache_vertex_limit_changed(nullptr, "100");
    segment_t& segment = new_segment();
    segment_data_t& exact = add_piece(segment, 100);
    segment_data_t& over = add_piece(segment, 101);
    segment_data_t& first = add_piece(segment, 60, 0, 1);
    segment_data_t& second = add_piece(segment, 60, 0, 1);
    segment_data_t& other = add_piece(segment, 10, 0, 2);
    cache().cache_item(item_of(segment), false);
    EXPECT_TRUE(cache().is_queued(item_of(segment)));
    cache().update();
    EXPECT_FALSE(cache().is_queued(item_of(segment)));
    ASSERT_NE(exact.cache_entries[0], nullptr);
    EXPECT_EQ(exact.cache_entries[0]->vertex_bytes, 3600u);
    EXPECT_EQ(over.cache_entries[0], nullptr);
    ASSERT_NE(first.cache_entries[0], nullptr);
    ASSERT_NE(second.cache_entries[0], nullptr);
    EXPECT_EQ(first.cache_entries[0]->key.slot, 0u);
    EXPECT_EQ(second.cache_entries[0]->key.slot, 1u);
    EXPECT_EQ(first.cache_entries[0]->key.packet, packet(1));
    EXPECT_NE(other.cache_entries[0], first.cache_entries[0]);
    EXPECT_EQ(cache().entry_count(), 4u);
    segment_cache_key_t key;
    key.packet = packet(1);
    key.slot = 1;
    EXPECT_EQ(cache().find_entry(key), second.cache_entries[0]);
    // The entry's packets are the piece's with its own model packet.
    EXPECT_EQ(first.cache_entries[0]->packets[1].get(), first.cache_entries[0]->model_packet.get());
    EXPECT_EQ(first.cache_entries[0]->packets[3].get(), packet(1));
}

// With more than 100 items queued a frame takes 20 of them, else one; two
// entries a pass go on to be refilled.
TEST_F(segment_caches, update_takes_twenty_items_a_frame_only_when_busy)
{
    for (const uint32_t queued : {101u, 100u}) {
        SCOPED_TRACE(queued);
        for (uint32_t i = 0; i < queued; ++i) {
            segment_t& segment = new_segment();
            add_piece(segment, 3, 0, i % 5 + 1);
            cache().cache_item(item_of(segment), false);
        }
        cache().update();
        EXPECT_EQ(cache().queued_count(), queued == 101 ? 81u : 99u);
        EXPECT_EQ(cache().vertex_refills().size(), queued == 101 ? 5u : 1u);
        while (cache().queued_count() > 0)
            cache().update();
        cache().refill_buffers();
        EXPECT_TRUE(cache().vertex_refills().empty());
    }
}

// The vertices of later members move to the entry origin; the indices
// follow the vertices before them; buffers are powers of two that only grow;
// hiding a segment refills only the indices, and a later member's indices
// keep their base.
TEST_F(segment_caches, refills_pack_members_and_hiding_rewrites_only_indices)
{
    const int32_t far_origin[3] = {256 * 10, 0, -256 * 5};
    segment_t& near = new_segment();
    segment_t& far = new_segment(far_origin);
    segment_data_t& a = add_piece(near, 3, 0, 0, 1.0f);
    segment_data_t& b = add_piece(far, 4, 0, 0, 2.0f);
    cache().cache_item(item_of(near), false);
    cache().cache_item(item_of(far), false);
    settle();
    segment_cache_item_t* entry = a.cache_entries[0];
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(b.cache_entries[0], entry);
    EXPECT_EQ(context.created_flags, (std::vector<uint32_t>{5u, 9u}));
    EXPECT_EQ(entry->vertex_buffer->size, 256u);  // 7 x 36 = 252
    EXPECT_EQ(entry->index_buffer->size, 16u);    // 6 x 2 = 12
    EXPECT_EQ(entry->vertices_written, 7u);
    EXPECT_EQ(entry->origin[0], 0);
    const segment_vertex_t moved = vertex_of(*entry, 4);
    EXPECT_EQ(moved.position, (vec3_t{11.0f, 2.0f, -5.0f}));
    EXPECT_EQ(indices_of(*entry), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(a.flags & SEGP_refilled);
    EXPECT_FALSE(entry->flags & SCE_dirty);
    EXPECT_EQ(entry->proto->vertex_refs[0].range().count, 7u);
    EXPECT_EQ(entry->proto->index_refs[0].range().count, 6u);

    const uint32_t vertex_fills = kept(entry->vertex_buffer).fills;
    near.flags &= ~uint32_t(SEGF_shown);
    cache().request_item(item_of(near));
    cache().refill_buffers();
    EXPECT_EQ(kept(entry->vertex_buffer).fills, vertex_fills);
    EXPECT_EQ(indices_of(*entry), (std::vector<uint16_t>{3, 4, 5}));

    // A third member outgrows the buffers: new ones, twice the size.
    segment_t& third = new_segment();
    add_piece(third, 4);
    cache().cache_item(item_of(third), false);
    settle();
    EXPECT_EQ(entry->vertex_buffer->size, 512u);
    EXPECT_EQ(entry->vertices_written, 11u);
    EXPECT_GE(segment_cache_scratch_bytes(), 32768u);
    EXPECT_EQ(segment_cache_scratch_bytes() % 32768u, 0u);
}

// Entries with triangles written are drawn, placed for the view; the answer
// tells whether water was among them, and the reflection's call leaves water
// and flag-0x10 entries out.
TEST_F(segment_caches, render_items_draws_each_entry_once)
{
    const int32_t origin[3] = {512, 0, 0};
    segment_t& segment = new_segment(origin);
    add_piece(segment, 3, 0, 1);
    add_piece(segment, 3, 0, 1);
    add_piece(segment, 3, SEGP_water, 2);
    add_piece(segment, 3, SEGP_never_alone, 3);
    segment_t& hidden = new_segment();
    add_piece(hidden, 3, 0, 4);
    hidden.flags &= ~uint32_t(SEGF_shown);
    cache().cache_item(item_of(segment), false);
    cache().cache_item(item_of(hidden), false);
    settle();
    recording_draw_context_t view;
    view.view_origin[0] = 256;
    EXPECT_TRUE(cache().render_items(&view, false));
    EXPECT_EQ(view.added().size(), 3u);  // four entries, one without triangles
    const segment_cache_item_t* plain = segment.pieces[0].cache_entries[0];
    EXPECT_EQ(view.added()[0] == plain->proto.get() || view.added()[1] == plain->proto.get() ||
                  view.added()[2] == plain->proto.get(),
              true);
    const auto* placed = dynamic_cast<const segment_pp_model_u*>(plain->model_packet.get());
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->matrix[3], 1.0f);  // (512 - 256) / 256 along x
    recording_draw_context_t reflection;
    EXPECT_FALSE(cache().render_items(&reflection, true));
    ASSERT_EQ(reflection.added().size(), 1u);
    EXPECT_EQ(reflection.added()[0], plain->proto.get());
}

// A second view (a water reflection) draws, of the shown members, only the
// pieces its sight holds that reach above the water, through the entry's
// second indices; those are written again only when that choice changes,
// and an entry whose members changed since its vertices were written is
// drawn whole, as the main view draws it.
TEST_F(segment_caches, a_second_view_draws_only_the_pieces_it_sees_above_the_water)
{
    const int32_t raised[3] = {0, 256 * 4, 0};
    segment_t& segment = new_segment(raised);
    segment_data_t& ahead = add_piece(segment, 3);
    segment_data_t& aside = add_piece(segment, 3);
    aside.centre = {200.0f, 0.0f, 0.0f};
    segment_data_t& sunk = add_piece(segment, 3);
    sunk.centre = {0.0f, -4.5f, 0.0f};  // top at 0.5 m
    segment_data_t& touching = add_piece(segment, 4);
    touching.centre = {0.0f, -4.0f, 0.0f};  // top at 1 m
    segment_t& hidden = new_segment();
    add_piece(hidden, 3);
    hidden.flags &= ~uint32_t(SEGF_shown);
    cache().cache_item(item_of(segment), false);
    cache().cache_item(item_of(hidden), false);
    settle();
    segment_cache_item_t* entry = ahead.cache_entries[0];
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(sunk.cache_entries[0], entry);
    const auto seen_indices = [&] {
        std::vector<uint16_t> out(entry->seen_indices_written);
        std::memcpy(out.data(), kept(entry->seen_index_buffer).bytes.data(), out.size() * 2);
        return out;
    };
    const std::vector<uint16_t> main_indices = indices_of(*entry);

    half_view_t sight;
    recording_draw_context_t reflection;
    cache().render_seen_items(&reflection, sight, 1.0f);
    ASSERT_NE(entry->seen_proto.get(), nullptr);
    EXPECT_EQ(reflection.added(), (std::vector<r_proto_t*>{entry->seen_proto.get()}));
    EXPECT_EQ(seen_indices(), (std::vector<uint16_t>{0, 1, 2, 9, 10, 11}));
    EXPECT_EQ(entry->seen_proto->index_refs[0].range().count, 6u);
    EXPECT_EQ(entry->seen_proto->vertex_refs[0].buffer, entry->vertex_buffer);
    EXPECT_EQ(indices_of(*entry), main_indices);

    // Nothing changed: nothing written again.
    const uint32_t fills = kept(entry->seen_index_buffer).fills;
    recording_draw_context_t again;
    cache().render_seen_items(&again, sight, 1.0f);
    EXPECT_EQ(kept(entry->seen_index_buffer).fills, fills);
    EXPECT_EQ(again.added(), (std::vector<r_proto_t*>{entry->seen_proto.get()}));

    // A piece comes into sight, the water drops below another.
    aside.centre = {50.0f, 0.0f, 0.0f};
    cache().render_seen_items(&again, sight, 0.0f);
    EXPECT_EQ(seen_indices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // The main indices rewritten (the hidden segment shown): the second ones
    // follow.
    hidden.flags |= SEGF_shown;
    cache().request_item(item_of(hidden));
    cache().refill_buffers();
    cache().render_seen_items(&again, sight, 0.0f);
    EXPECT_EQ(seen_indices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15}));

    // A member joins and the vertices wait for their refill: the main
    // prototype, as before.
    segment_t& joining = new_segment();
    add_piece(joining, 3);
    cache().cache_item(item_of(joining), false);
    cache().update();
    ASSERT_TRUE(entry->flags & SCE_dirty);
    recording_draw_context_t waiting;
    cache().render_seen_items(&waiting, sight, 0.0f);
    EXPECT_EQ(waiting.added(), (std::vector<r_proto_t*>{entry->proto.get()}));
}

// The controller's frame takes queued items in, and its map drawing refills
// the entries and draws each once.
TEST_F(segment_caches, the_controller_updates_refills_and_draws_the_cache)
{
    segment_t& segment = new_segment();
    segment_data_t& piece = add_piece(segment, 3);
    add_piece(segment, 3);
    cache().cache_item(item_of(segment), false);
    controller->update(0.0f);
    EXPECT_FALSE(cache().is_queued(item_of(segment)));
    ASSERT_NE(piece.cache_entries[0], nullptr);
    recording_draw_context_t view;
    controller->render_map(view);
    EXPECT_EQ(view.added(), (std::vector<r_proto_t*>{piece.cache_entries[0]->proto.get()}));
    EXPECT_EQ(piece.cache_entries[0]->indices_written, 6u);
}

// Leaving: a queued item is only dequeued; the last member's removal
// destroys its entry and takes it off every refill list; a refresh on a
// segment without terrain pieces changes no membership but marks the
// detail pieces cached; a null item is logged.
TEST_F(segment_caches, leaving_and_refreshing)
{
    segment_t& queued = new_segment();
    add_piece(queued, 3);
    cache().cache_item(item_of(queued), false);
    cache().uncache_item(item_of(queued), false);
    EXPECT_FALSE(cache().is_queued(item_of(queued)));
    EXPECT_EQ(cache().entry_count(), 0u);

    segment_t& segment = new_segment();
    segment_data_t& piece = add_piece(segment, 3, 0, 1);
    add_piece(segment, 3, 0x40, 2);
    cache().cache_item(item_of(segment), false);
    settle();
    EXPECT_EQ(cache().entry_count(), 1u);  // the detail piece waits for a refresh
    cache().cache_item(item_of(segment), true);
    EXPECT_EQ(cache().entry_count(), 1u);
    EXPECT_TRUE(segment.flags & SEGF_detail_cached);
    cache().request_refill(item_of(segment));
    cache().request_item(item_of(segment));
    EXPECT_EQ(cache().entries_to_refill().size(), 1u);
    EXPECT_EQ(cache().index_refills().size(), 1u);
    cache().uncache_item(item_of(segment), false);
    EXPECT_EQ(cache().entry_count(), 0u);
    EXPECT_TRUE(cache().entries_to_refill().empty());
    EXPECT_TRUE(cache().index_refills().empty());
    EXPECT_EQ(piece.cache_entries[0], nullptr);
    EXPECT_FALSE(piece.flags & SEGP_refilled);

    cache().cache_item(nullptr, false);
    EXPECT_TRUE(log.has("[segment_cache] Attempt to cache a NULL item.", LOG_ERROR));
}

// Asked before the segment is ready, the requests wait and are served once
// it is; a member whose item lost its segment is skipped with a line.
TEST_F(segment_caches, requests_wait_for_ready_segments)
{
    segment_t& segment = new_segment();
    add_piece(segment, 3);
    cache().cache_item(item_of(segment), false);
    settle();
    segment.flags &= ~uint32_t(SEGF_ready);
    cache().request_item(item_of(segment));
    cache().request_refill(item_of(segment));
    EXPECT_EQ(cache().pending_count(), 2u);
    cache().update();
    EXPECT_EQ(cache().pending_count(), 2u);
    segment.flags |= SEGF_ready;
    cache().update();
    EXPECT_EQ(cache().pending_count(), 0u);
    EXPECT_EQ(cache().index_refills().size(), 1u);

    static_cast<test_item_u*>(item_of(segment))->segment = nullptr;
    cache().rebuild_buffers();
    EXPECT_TRUE(log.has("[segment_cache_item] refill_i_buffer with empty segment", LOG_ERROR));
    static_cast<test_item_u*>(item_of(segment))->segment = &segment;
}

// The cube cache: announced pieces join (not those with flag 0x2), age over
// the refills and leave at the third; an aged-out last member takes its
// entry; the index refill keeps only what the view sees, and without a view
// keeps the last answer.
TEST_F(segment_caches, the_cube_cache_follows_what_the_cube_sees)
{
    segment_t& seen = new_segment();
    segment_data_t& left = add_piece(seen, 3);
    segment_data_t& right = add_piece(seen, 3);
    right.centre = {200, 0, 0};
    segment_data_t& never = add_piece(seen, 3, SEGP_not_in_cube);
    half_view_t view;
    cube().cache_segment(&seen);
    EXPECT_EQ(never.cache_entries[1], nullptr);
    segment_cache_item_t* entry = left.cache_entries[1];
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(left.cache_entries[0], nullptr);
    cube().refill_buffers();
    cube().notify_items_for_view(&view);
    EXPECT_EQ(indices_of(*entry), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_TRUE(entry->members[0].visible);
    EXPECT_FALSE(entry->members[1].visible);
    // Without a view the last answers stand.
    cube().notify_items_for_view(nullptr);
    EXPECT_EQ(entry->indices_written, 3u);
    EXPECT_EQ(entry->members[0].age, 1u);

    // Announced again: age 0; not announced for two more refills: gone with
    // its entry.
    cube().cache_segment(&seen);
    EXPECT_EQ(entry->members[0].age, 0u);
    cube().refill_buffers();
    cube().refill_buffers();
    EXPECT_EQ(cube().entry_count(), 1u);
    EXPECT_EQ(left.cache_entries[1], entry);
    cube().refill_buffers();
    EXPECT_EQ(cube().entry_count(), 0u);
    EXPECT_EQ(left.cache_entries[1], nullptr);

    // A piece naming an entry that lost its member is reported.
    cube().cache_segment(&seen);
    left.cache_entries[1]->members.erase(left.cache_entries[1]->members.begin());
    cube().cache_segment(&seen);
    EXPECT_TRUE(log.has("[segment_cube_cache] cached item lost!", LOG_ERROR));
}

}  // namespace
}  // namespace zarel::test
