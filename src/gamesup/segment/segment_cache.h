// The segment caches: the pieces of ready segments that share a render key
// (material, fourth packet, slot number) are packed into the shared vertex
// and index buffers of one entry and drawn with one prototype placed for the
// view. The main cache follows segment readiness and refills in bounded
// amounts per frame; the cube cache follows what the reflection cube sees
// (segment_cache_cube.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

#include "gamesup/segment/segment_data.h"
#include "zlcore/collections/hash/hash_map.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class kdop_item_u;
class r_draw_context_t;
struct cvar_t;
struct r_buffer_t;
struct segment_t;

// Compared byte for byte as the hash key: the padding stays zero so that
// equal keys are equal bytes.
struct segment_cache_key_t {
    const void* material = nullptr;
    const void* packet = nullptr;
    uint32_t slot = 0;
    uint32_t padding = 0;
};
static_assert(sizeof(segment_cache_key_t) == 24);

enum segment_cache_entry_flag_t : uint32_t {
    SCE_dirty = 0x1,    // members came or went since the last vertex refill
    SCE_water = 0x2,    // the last member refilled is a water piece
    SCE_special = 0x4,  // the last member refilled has piece flag 0x10 or 0x40
};

// One entry: the members' pieces packed into two buffers.
struct segment_cache_item_t {
    struct item_info_t {
        link_ptr_t<kdop_item_u> item;
        uint32_t piece = 0;  // into the item's segment's pieces
        uint32_t age = 0;    // refills since last announced (cube cache)
        bool visible = false;  // the last cube index refill saw the piece
        bool seen = false;     // the second view's indices hold the piece
    };

    segment_cache_item_t() = default;
    ~segment_cache_item_t();
    segment_cache_item_t(const segment_cache_item_t&) = delete;
    segment_cache_item_t& operator=(const segment_cache_item_t&) = delete;

    // The member of this item and piece, or null.
    item_info_t* find_member(const kdop_item_u* item, uint32_t piece);

    segment_cache_item_t* next = nullptr;
    segment_cache_item_t* prev = nullptr;
    std::vector<item_info_t> members;
    smart_proto_t proto;
    link_ptr_t<parameter_packet_u> model_packet;
    array_dyn_t<link_ptr_t<parameter_packet_u>> packets;
    segment_cache_key_t key;
    int32_t origin[3] = {0, 0, 0};
    r_buffer_t* vertex_buffer = nullptr;  // counted
    r_buffer_t* index_buffer = nullptr;   // counted
    uint32_t vertex_bytes = 0;
    uint32_t index_bytes = 0;
    uint32_t flags = 0;
    // Set only while the cube cache refills its indices for a view.
    const r_draw_context_t* view = nullptr;
    uint32_t vertices_written = 0;
    uint32_t indices_written = 0;
    // A second view's drawing (a water reflection): its own indices over the
    // same vertices, written only when what that view sees changed.
    smart_proto_t seen_proto;
    r_buffer_t* seen_index_buffer = nullptr;  // counted
    uint32_t seen_indices_written = 0;
    // The main indices were rewritten since the second view's.
    bool seen_stale = true;
};

// The member's piece, or null when its item has no segment (or the piece is
// gone from it).
segment_data_t* segment_cache_member_piece(const segment_cache_item_t::item_info_t& member,
                                           segment_t** segment = nullptr);

// The most vertices an entry holds ("g_cache_vlimit", which the game
// registers): 65535 until the variable is first changed.
uint32_t segment_cache_vertex_limit();
// The change callback of "g_cache_vlimit": base prefixes allowed; above
// 65535 (as unsigned, so negative values too) and 0 give 65535.
bool segment_cache_vertex_limit_changed(cvar_t* variable, const char* text);
// The bytes of the scratch block every refill assembles in: whole multiples
// of 32768, kept while a cache lives.
uint32_t segment_cache_scratch_bytes();

// Runs the buffer's fill callback, through its device copy when it has one.
void segment_cache_ask_refill(r_buffer_t* buffer);

// The entry fill callbacks: every member's piece vertices, moved to the
// entry origin; every shown member's indices after the vertices before them.
void refill_v_buffer(r_buffer_t* buffer);
void refill_i_buffer(r_buffer_t* buffer);
// Only the members whose sphere the entry's view sees (the cube cache).
void refill_i_buffer_cube(r_buffer_t* buffer);
// The second view's indices: the members marked seen.
void refill_i_buffer_seen(r_buffer_t* buffer);

class segment_cache_base_u : public unit_base_t {
    ZL_UNIT_CLASS_CUSTOM(segment_cache_base_u, unit_base_t)

    // Every entry goes, and the scratch block with them.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The entries with indices written join the view's render list, placed
    // for it; with skip_special, not those with water or flag 0x4 pieces.
    // True when an entry drawn holds water.
    bool render_items(r_draw_context_t* view, bool skip_special = false);
    // A second view of the same shown members (a water reflection, drawn
    // before the main view): only the pieces `sight` sees that reach above
    // `lowest` (metres over the view origin) join the view's list, each entry
    // through its own second index buffer.
    void render_seen_items(r_draw_context_t* view, const r_draw_context_t& sight, float lowest);
    // The cube cache's index refill for a view.
    void notify_items_for_view(r_draw_context_t* view);
    // Whether `sight` (placed at `view_origin`) sees a shown water piece of
    // the level, levels within 0.5 m being one.
    bool water_in_sight(const r_draw_context_t& sight, const int32_t view_origin[3], float level) const;

    // Whether a piece of the item is a member of an entry (a walk over all
    // entries: for checks, not for every frame).
    bool has_member(const kdop_item_u* item) const;
    segment_cache_item_t* first_entry() const { return entries_; }
    uint32_t entry_count() const { return uint32_t(table_.count()); }
    segment_cache_item_t* find_entry(const segment_cache_key_t& key) const;

protected:
    // The first entry of the piece's key with room for it, made when there
    // is none; null when the piece may not be cached (no indices, no
    // prototype, more bytes than the limit).
    segment_cache_item_t* entry_for_piece(const segment_t& segment, const segment_data_t& piece);
    // Appends the member and counts its bytes; the piece names the entry in
    // its slot.
    void add_member(segment_cache_item_t& entry, kdop_item_u* item, segment_data_t& piece, uint32_t index,
                    uint32_t slot);
    // Takes the member of the item and piece out with its bytes, when it is
    // there; the piece keeps naming the entry.
    static void remove_member(segment_cache_item_t& entry, const kdop_item_u* item, uint32_t index,
                              const segment_data_t& piece);
    // Takes the member's bytes off (the member stays); marks the entry dirty.
    static void take_bytes(segment_cache_item_t& entry, const segment_data_t& piece);
    // The buffer of that kind sized for the entry's bytes (the next power of
    // two, only ever growing), with the fill callback.
    static void ensure_buffer(segment_cache_item_t& entry, bool vertex, void (*fill)(r_buffer_t*));
    void destroy_entry(segment_cache_item_t* entry);
    void destroy_all_entries();

private:
    segment_cache_item_t* create_entry(const segment_t& segment, const segment_data_t& piece,
                                       const segment_cache_key_t& key);

    hash_map_t<segment_cache_item_t*> table_;
    segment_cache_item_t* entries_ = nullptr;
};

class segment_cache_u : public segment_cache_base_u {
    ZL_UNIT_CLASS_CUSTOM(segment_cache_u, segment_cache_base_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Queues the item (its pieces join in update); with refresh, its detail
    // pieces join now and its far pieces leave.
    void cache_item(kdop_item_u* item, bool refresh);
    // With refresh, the detail pieces leave and the far pieces come back;
    // without, the item leaves the queue, or all its pieces their entries.
    void uncache_item(kdop_item_u* item, bool refresh);
    // The release form for a segment that is going: the item leaves the
    // queue, or the segment's pieces their entries. The segment is named,
    // not found through the item, which may already have let go of it.
    void uncache_segment(const kdop_item_u* item, segment_t& segment);
    // The item's shown state changed: its entries' indices are refilled.
    void request_item(kdop_item_u* item);
    // The item's geometry changed after it was cached (a seam weld moved its
    // terrain rows): its entries are refilled whole.
    void request_refill(kdop_item_u* item);
    // The per-frame work: one queued item and two entries a pass, 20 passes
    // when more than 100 items wait.
    void update();
    void refill_buffers();
    // Everything queued done at once (before the render device goes).
    void rebuild_buffers();

    // The piece leaves its main-cache entry; an emptied entry is destroyed.
    void remove_piece(const kdop_item_u* item, segment_t& segment, uint32_t index);
    // The piece joins the first entry of its key with room.
    void add_piece(kdop_item_u* item, segment_t& segment, uint32_t index);

    bool is_queued(const kdop_item_u* item) const { return queued_set_.count(item) != 0; }
    // Queued, or with pieces in entries.
    bool is_cached(const kdop_item_u* item) const { return is_queued(item) || has_member(item); }
    uint32_t queued_count() const { return uint32_t(queued_.size()); }
    uint32_t pending_count() const { return uint32_t(pending_index_.size() + pending_full_.size()); }
    const std::vector<segment_cache_item_t*>& entries_to_refill() const { return to_refill_; }
    const std::vector<segment_cache_item_t*>& vertex_refills() const { return vertex_refills_; }
    const std::vector<segment_cache_item_t*>& index_refills() const { return index_refills_; }

    // Set while the controller walks the reflection cube's view: segment
    // items then leave their segments' shown flag as it is.
    bool suspended = false;

private:
    void forget_all();
    void add_pieces_of(kdop_item_u* item);
    void refresh(kdop_item_u* item, std::vector<link_ptr_t<kdop_item_u>>& pending,
                 std::vector<segment_cache_item_t*>& list);
    void refill_list(std::vector<segment_cache_item_t*>& list, bool vertex);

    std::vector<link_ptr_t<kdop_item_u>> pending_index_;
    std::vector<link_ptr_t<kdop_item_u>> pending_full_;
    std::deque<link_ptr_t<kdop_item_u>> queued_;
    std::unordered_set<const void*> queued_set_;
    std::vector<segment_cache_item_t*> to_refill_;
    std::vector<segment_cache_item_t*> vertex_refills_;
    std::vector<segment_cache_item_t*> index_refills_;
};

class segment_cache_cube_u : public segment_cache_base_u {
    ZL_UNIT_CLASS_CUSTOM(segment_cache_cube_u, segment_cache_base_u)

    unit_base_t* clone() const override;

    // The pieces of a ready segment in the cube view: known ones are
    // announced again, new ones join.
    void cache_segment(segment_t* segment);
    void uncache_item(kdop_item_u* item, bool refresh);
    // The release form: every piece of the segment leaves its cube entry.
    void uncache_segment(const kdop_item_u* item, segment_t& segment);
    // Members not announced for three refills leave; changed entries get
    // their vertices again, emptied ones go.
    void refill_buffers();

private:
    // From the piece index on, the pieces (only the detail ones when asked)
    // leave their cube entries.
    void remove_pieces(const kdop_item_u* item, segment_t& segment, uint32_t first, bool detail_only);
};

}  // namespace zarel
