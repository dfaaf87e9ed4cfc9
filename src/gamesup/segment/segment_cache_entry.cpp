// What both segment caches share: the entries with their keys, buffers and
// fill callbacks, the vertex limit, the scratch block and the drawing.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_pp_model.h"
#include "render/draw_context.h"
#include "system/cvar.h"
#include "system/log.h"

namespace zarel {

namespace {

// Indices are 16 bits wide, so a full entry of 65535 vertices uses 0 to 65534.
constexpr uint32_t most_vertices = 65535;
constexpr uint32_t vertex_bytes_each = sizeof(segment_vertex_t);
// The block grows in whole steps to avoid a resize for each slightly larger buffer: a request for
// 40000 bytes gives 65536.
constexpr uint32_t scratch_step = 32768;
// A new vertex buffer is dynamic (0x1) and of vertices (0x4); an index
// buffer dynamic and of indices (0x8).
constexpr uint32_t vertex_buffer_flags = r_buffer_dynamic | r_buffer_vertex;
constexpr uint32_t index_buffer_flags = r_buffer_dynamic | r_buffer_index;
constexpr uint32_t fourth_packet = 3;
constexpr uint32_t model_packet_slot = 1;

// Counted in vertices, not bytes. It is read each time a piece looks for an entry, so a change
// does not split or merge entries that already exist.
uint32_t vertex_limit = most_vertices;

// One block for every refill of every cache.
std::vector<uint8_t>& scratch()
{
    static std::vector<uint8_t> block;
    return block;
}

// The block never shrinks here, and growing may move it, so the returned pointer holds only until
// the next call. One refill must be finished with the block before another starts.
uint8_t* scratch_for(uint32_t bytes)
{
    std::vector<uint8_t>& block = scratch();
    if (block.size() < bytes) {
        const size_t rounded = (size_t(bytes) + scratch_step - 1) / scratch_step * scratch_step;
        block.resize(rounded);
    }
    return block.data();
}

void free_scratch()
{
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(scratch());
}

// The streams of an entry's prototype: the elements written at the last
// refill, from the start of the entry's buffer.
buffer_range_t entry_vertices(const buffer_ref_t& reference)
{
    // The count is read through the reference's owner, so a refill that changes how much was
    // written needs no new buffer reference in the prototype.
    return {nullptr, static_cast<const segment_cache_item_t*>(reference.owner)->vertices_written};
}

buffer_range_t entry_indices(const buffer_ref_t& reference)
{
    return {nullptr, static_cast<const segment_cache_item_t*>(reference.owner)->indices_written};
}

buffer_range_t entry_seen_indices(const buffer_ref_t& reference)
{
    return {nullptr, static_cast<const segment_cache_item_t*>(reference.owner)->seen_indices_written};
}

const stream_descriptor_t entry_vertex_stream = {&pnct_vertex_layout, entry_vertices};
const stream_descriptor_t entry_index_stream = {&index16_layout, entry_indices};
const stream_descriptor_t entry_seen_index_stream = {&index16_layout, entry_seen_indices};

// Rounds up to a power of two: 40 gives 64, 64 stays 64 and 0 gives 1. The second test ends the
// loop at 0x80000000, where one more shift would wrap to 0 and the loop would never finish.
uint32_t next_power_of_two(uint32_t bytes)
{
    uint32_t size = 1;
    while (size < bytes && size < 0x80000000u)
        size <<= 1;
    return size;
}

// The piece's vertices in metres from `to` instead of `from`.
float metres_between(int32_t from, int32_t to) { return float(int64_t(from) - int64_t(to)) / 256.0f; }

// Appends the member's indices after `base` (16-bit arithmetic).
uint32_t append_indices(uint8_t* block, uint32_t written, uint32_t room, const segment_data_t& piece, uint16_t base)
{
    // A piece goes in whole or not at all, so no triangle is cut. `written` and `room` count
    // indices, not bytes. With a base of 100, the indices 0, 1, 2 become 100, 101, 102.
    const uint32_t count = piece.indices.count();
    if (written + count > room)
        return written;
    auto* out = reinterpret_cast<uint16_t*>(block) + written;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t(piece.indices[i] + base);
    return written + count;
}

// Shared body of the index refills: `shown` picks the members to draw and `written_count` names
// the entry's counter to set. Members are walked in the same order as in refill_v_buffer, which is
// what makes the running base match the vertices' places in the buffer.
template <typename Shown>
void refill_indices(r_buffer_t* buffer, const char* lost_message, Shown shown,
                    uint32_t segment_cache_item_t::*written_count = &segment_cache_item_t::indices_written)
{
    auto& entry = *static_cast<segment_cache_item_t*>(buffer->owner);
    uint8_t* block = scratch_for(buffer->size);
    const uint32_t room = buffer->size / 2;
    uint16_t base = 0;
    uint32_t written = 0;
    for (segment_cache_item_t::item_info_t& member : entry.members) {
        segment_t* segment = nullptr;
        const segment_data_t* piece = segment_cache_member_piece(member, &segment);
        if (!piece) {
            log_error("%s", lost_message);
            continue;
        }
        const uint32_t n = piece->vertices.count();
        if (n == 0)
            continue;
        if (shown(member, *segment, *piece))
            written = append_indices(block, written, room, *piece, base);
        // The base moves on even for a member that is not shown, because its vertices are still in
        // the vertex buffer. If a hidden member has 100 vertices, the next member's indices start
        // from 100.
        base = uint16_t(base + n);
    }
    entry.*written_count = written;
    r_buffer_fill(buffer, block);
}

vec3_t metres_from(const int32_t origin[3], const int32_t to[3])
{
    return {metres_between(origin[0], to[0]), metres_between(origin[1], to[1]), metres_between(origin[2], to[2])};
}

// The entry's second prototype: its material, packets and vertices, the
// second index buffer.
void make_seen_proto(segment_cache_item_t& entry)
{
    // The prototype points at the entry's own packets, so the entry must outlive it. Its index
    // reference starts without a buffer; render_seen_items puts one in before the first refill.
    smart_proto_t made = smart_proto_t::adopt(proto_alloc());
    made->set_material(entry.proto->material);
    made->flags = entry.proto->flags;
    made->packets = &entry.packets;
    made->vertex_refs.push_back(entry.proto->vertex_refs[0]);
    made->index_refs.emplace_back(&entry_seen_index_stream, nullptr, &entry, nullptr, -1);
    entry.seen_proto = std::move(made);
}

}  // namespace

uint32_t segment_cache_vertex_limit() { return vertex_limit; }

bool segment_cache_vertex_limit_changed(cvar_t*, const char* text)
{
    // Base 0 lets the text be decimal, hexadecimal or octal. Null, unreadable text, 0 and values
    // above 65535 all end as 65535; a negative number does too, unless its low 32 bits happen to
    // fall in range.
    const uint32_t value = uint32_t(std::strtol(text ? text : "", nullptr, 0));
    vertex_limit = value == 0 || value > most_vertices ? most_vertices : value;
    return true;
}

uint32_t segment_cache_scratch_bytes() { return uint32_t(scratch().size()); }

// The back end's refill where the buffer has a device copy; the callback
// itself where it has none (no device yet), so the counts still follow.
void segment_cache_ask_refill(r_buffer_t* buffer)
{
    if (r_hw_buffer_t* hw = buffer->hw())
        hw->refill();
    else
        r_buffer_refill(buffer);
}

segment_cache_item_t::~segment_cache_item_t()
{
    // The entry holds one counted reference to each of its three buffers, taken where the buffer
    // was created.
    r_buffer_release_reference(vertex_buffer);
    r_buffer_release_reference(index_buffer);
    r_buffer_release_reference(seen_index_buffer);
}

// Item and piece index together identify a member, since several pieces of one item can share an
// entry. The result points into the members vector, so adding or erasing a member makes it
// invalid.
segment_cache_item_t::item_info_t* segment_cache_item_t::find_member(const kdop_item_u* item, uint32_t piece)
{
    for (item_info_t& member : members)
        if (member.item.stored() == item && member.piece == piece)
            return &member;
    return nullptr;
}

// Resolves a member anew each time instead of keeping a piece pointer. Null means the item is
// gone, has no segment now, or has fewer pieces than when the member joined; segment_out is then
// left untouched, so callers test the piece before using the segment.
segment_data_t* segment_cache_member_piece(const segment_cache_item_t::item_info_t& member, segment_t** segment_out)
{
    kdop_item_u* item = member.item.get();
    segment_t* segment = item ? item->get_segment() : nullptr;
    if (!segment || member.piece >= segment->pieces.count())
        return nullptr;
    if (segment_out)
        *segment_out = segment;
    return &segment->pieces[member.piece];
}

// Packs the members' vertices one after another into the scratch block, all relative to a single
// origin, then hands the block to the buffer. The index refills rely on this order.
void refill_v_buffer(r_buffer_t* buffer)
{
    auto& entry = *static_cast<segment_cache_item_t*>(buffer->owner);
    uint8_t* block = scratch_for(buffer->size);
    const uint32_t room = buffer->size / vertex_bytes_each;
    uint32_t written = 0;
    bool origin_taken = false;
    for (segment_cache_item_t::item_info_t& member : entry.members) {
        segment_t* segment = nullptr;
        segment_data_t* piece = segment_cache_member_piece(member, &segment);
        if (!piece) {
            log_error("[segment_cache_item] refill_v_buffer with empty segment");
            continue;
        }
        const uint32_t n = piece->vertices.count();
        if (n == 0)
            continue;
        // A piece that grew after it joined would run past the buffer.
        if (written + n > room)
            continue;
        // The first member actually written sets the entry's origin. Later members with the same
        // origin are copied as they are; others are shifted to it.
        if (!origin_taken) {
            std::memcpy(entry.origin, segment->origin, sizeof entry.origin);
            origin_taken = true;
        }
        auto* out = reinterpret_cast<segment_vertex_t*>(block) + written;
        std::memcpy(out, piece->vertices.data(), size_t(n) * vertex_bytes_each);
        if (std::memcmp(segment->origin, entry.origin, sizeof entry.origin) != 0) {
            // Origins are integers in 1/256 metre: a segment origin 512 above the entry's moves
            // its vertices by 2 metres. The subtraction is done in 64 bits, so distant origins
            // cannot overflow and small differences stay exact.
            const vec3_t shift{metres_between(segment->origin[0], entry.origin[0]),
                               metres_between(segment->origin[1], entry.origin[1]),
                               metres_between(segment->origin[2], entry.origin[2])};
            for (uint32_t i = 0; i < n; ++i)
                out[i].position = out[i].position + shift;
        }
        written += n;
        entry.flags = (entry.flags & ~uint32_t(SCE_water | SCE_special)) |
                      (piece->flags & SEGP_water ? uint32_t(SCE_water) : 0u) |
                      (piece->flags & (SEGP_never_alone | 0x40) ? uint32_t(SCE_special) : 0u);
        // Slot 0 belongs to another cache than the cube's, so a cube entry's refill does not set
        // this flag on its pieces.
        if (piece->cache_entries[0] == &entry)
            piece->flags |= SEGP_refilled;
    }
    entry.vertices_written = written;
    r_buffer_fill(buffer, block);
    entry.flags &= ~uint32_t(SCE_dirty);
    // The vertices may have moved within the buffer, so seen indices written earlier can name the
    // wrong ones. render_seen_items rewrites them even if no member's visibility changed.
    entry.seen_stale = true;
}

void refill_i_buffer(r_buffer_t* buffer)
{
    // The main index buffer takes members whose segment is marked shown, without any view test;
    // render_seen_items narrows them per view in a second buffer.
    refill_indices(buffer, "[segment_cache_item] refill_i_buffer with empty segment",
                   [](const segment_cache_item_t::item_info_t&, const segment_t& segment, const segment_data_t&) {
                       return (segment.flags & SEGF_shown) != 0;
                   });
    static_cast<segment_cache_item_t*>(buffer->owner)->seen_stale = true;
}

void refill_i_buffer_seen(r_buffer_t* buffer)
{
    // Relies on member.seen, which render_seen_items sets just before asking for this refill. The
    // count goes into its own field, so indices_written still describes the main buffer.
    refill_indices(
        buffer, "[segment_cache_item] refill_i_buffer_seen with empty segment",
        [](const segment_cache_item_t::item_info_t& member, const segment_t&, const segment_data_t&) {
            return member.seen;
        },
        &segment_cache_item_t::seen_indices_written);
}

void refill_i_buffer_cube(r_buffer_t* buffer)
{
    const auto& entry = *static_cast<const segment_cache_item_t*>(buffer->owner);
    refill_indices(buffer, "[segment_cube_item] refill_i_buffer_cube with empty segment",
                   [&entry](segment_cache_item_t::item_info_t& member, const segment_t& segment,
                            const segment_data_t& piece) {
                       // The view is set only while notify_items_for_view runs. A refill at
                       // another time has none and repeats the last answer kept in member.visible.
                       if (entry.view) {
                           const vec3_t shift{metres_between(segment.origin[0], entry.view->view_origin[0]),
                                              metres_between(segment.origin[1], entry.view->view_origin[1]),
                                              metres_between(segment.origin[2], entry.view->view_origin[2])};
                           // A piece's centre is relative to its segment's origin, and the test
                           // wants it relative to the view's, hence the shift.
                           member.visible = entry.view->is_visible(piece.centre + shift, piece.radius);
                       }
                       return member.visible;
                   });
}

void segment_cache_base_u::destroy_attributes()
{
    // Entries go first, while the table and list they are unlinked from still exist. The scratch
    // block is common to all caches, but freeing it costs another cache no more than a new
    // allocation at its next refill.
    destroy_all_entries();
    free_scratch();
    unit_base_t::destroy_attributes();
}

unit_base_t* segment_cache_base_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool segment_cache_base_u::has_member(const kdop_item_u* item) const
{
    for (const segment_cache_item_t* entry = entries_; entry; entry = entry->next)
        for (const segment_cache_item_t::item_info_t& member : entry->members)
            if (member.item.stored() == item)
                return true;
    return false;
}

segment_cache_item_t* segment_cache_base_u::find_entry(const segment_cache_key_t& key) const
{
    // The key is passed as an address and a size, so lookups, insertion and removal must all use
    // the same complete key structure.
    segment_cache_item_t* const* found = table_.find_value(&key, sizeof key);
    return found ? *found : nullptr;
}

// Finds or creates an entry with matching material and fourth packet and with room for the piece.
// It adds nothing itself; the caller follows with add_member, which does not check the limit
// again.
segment_cache_item_t* segment_cache_base_u::entry_for_piece(const segment_t& segment, const segment_data_t& piece)
{
    if (piece.indices.count() == 0 || !piece.proto.get())
        return nullptr;
    // Computed in 64 bits so that neither the products nor the sum tested in the loop can wrap.
    const uint64_t limit_bytes = uint64_t(vertex_limit) * vertex_bytes_each;
    const uint64_t piece_bytes = uint64_t(piece.vertices.count()) * vertex_bytes_each;
    // A piece that would not fit even an empty entry is refused here. Without this the loop below
    // would go on creating new slots for it without end.
    if (piece_bytes > limit_bytes)
        return nullptr;
    segment_cache_key_t key;
    key.material = piece.proto->material;
    // Pieces whose controller gives no packet list have two packets: they
    // share the key of "no fourth packet".
    key.packet = piece.packets.count() > fourth_packet ? piece.packets[fourth_packet].stored() : nullptr;
    // Slots tell apart entries that share material and packet. With a limit of 65535, a piece of
    // 10000 vertices does not fit a slot 0 entry holding 60000 and goes on to slot 1.
    for (key.slot = 0;; ++key.slot) {
        segment_cache_item_t* entry = find_entry(key);
        if (!entry)
            entry = create_entry(segment, piece, key);
        if (!entry)
            return nullptr;
        if (entry->vertex_bytes + piece_bytes <= limit_bytes)
            return entry;
    }
}

segment_cache_item_t* segment_cache_base_u::create_entry(const segment_t& segment, const segment_data_t& piece,
                                                         const segment_cache_key_t& key)
{
    auto* entry = new segment_cache_item_t;
    smart_proto_t made = smart_proto_t::adopt(proto_alloc());
    made->set_material(piece.proto->material);
    made->flags = 0;
    entry->model_packet = make_segment_model_packet();
    entry->packets = piece.packets;
    // The next line writes to slot 1, so a piece must come with at least two packets.
    if (entry->packets.count() <= model_packet_slot)
        ZL_FATAL("Index outside array boundaries.");
    // The entry gets a model packet of its own in place of the piece's, because its vertices are
    // relative to the entry's origin; the render functions place that packet for each view.
    entry->packets[model_packet_slot].assign(entry->model_packet.get());
    made->packets = &entry->packets;
    // Neither reference has a buffer yet. ensure_buffer replaces element 0 of both lists, so these
    // elements must exist from the start.
    made->vertex_refs.emplace_back(&entry_vertex_stream, nullptr, entry, nullptr, -1);
    made->index_refs.emplace_back(&entry_index_stream, nullptr, entry, nullptr, -1);
    entry->proto = std::move(made);
    entry->key = key;
    std::memcpy(entry->origin, segment.origin, sizeof entry->origin);
    // The entry enters the list only after the table has accepted it, so on failure it can simply
    // be deleted.
    if (!table_.set(&entry->key, sizeof entry->key, entry)) {
        delete entry;
        return nullptr;
    }
    entry->next = entries_;
    if (entries_)
        entries_->prev = entry;
    entries_ = entry;
    return entry;
}

// The caller must already know that the piece fits and is not a member. Only the counts and the
// dirty flag change here; buffers keep their old contents until the next refill.
void segment_cache_base_u::add_member(segment_cache_item_t& entry, kdop_item_u* item, segment_data_t& piece,
                                      uint32_t index, uint32_t slot)
{
    segment_cache_item_t::item_info_t member;
    member.item.assign(item);
    member.piece = index;
    entry.members.push_back(std::move(member));
    entry.vertex_bytes += piece.vertices.count() * vertex_bytes_each;
    entry.index_bytes += piece.indices.count() * 2;
    entry.flags |= SCE_dirty;
    piece.cache_entries[slot] = &entry;
}

// Does nothing if the member is not found. The piece's own pointer to the entry is left for the
// caller to clear.
void segment_cache_base_u::remove_member(segment_cache_item_t& entry, const kdop_item_u* item, uint32_t index,
                                         const segment_data_t& piece)
{
    for (auto member = entry.members.begin(); member != entry.members.end(); ++member) {
        if (member->item.stored() == item && member->piece == index) {
            // Erasing invalidates the iterator, so the function returns from inside the loop.
            entry.members.erase(member);
            take_bytes(entry, piece);
            return;
        }
    }
}

void segment_cache_base_u::take_bytes(segment_cache_item_t& entry, const segment_data_t& piece)
{
    const uint32_t vertex_bytes = piece.vertices.count() * vertex_bytes_each;
    const uint32_t index_bytes = piece.indices.count() * 2;
    // The piece may have grown since its bytes were added. Taking 120 from 100 would wrap to a
    // huge unsigned count, so the result stops at 0.
    entry.vertex_bytes = entry.vertex_bytes > vertex_bytes ? entry.vertex_bytes - vertex_bytes : 0;
    entry.index_bytes = entry.index_bytes > index_bytes ? entry.index_bytes - index_bytes : 0;
    entry.flags |= SCE_dirty;
}

// Makes the buffer large enough but writes nothing into it; the caller has to ask for a refill.
// Buffers grow and never shrink here: 3000 bytes get a buffer of 4096, which is kept until more
// than 4096 are needed.
void segment_cache_base_u::ensure_buffer(segment_cache_item_t& entry, bool vertex, void (*fill)(r_buffer_t*))
{
    r_buffer_t*& buffer = vertex ? entry.vertex_buffer : entry.index_buffer;
    const uint32_t bytes = vertex ? entry.vertex_bytes : entry.index_bytes;
    if (!buffer || buffer->size < bytes) {
        r_buffer_release_reference(buffer);
        buffer = r_buffer_create(next_power_of_two(bytes), vertex ? vertex_buffer_flags : index_buffer_flags);
        r_buffer_add_reference(buffer);
        // The fill callbacks receive just the buffer and reach the entry through this pointer.
        buffer->owner = &entry;
        std::vector<buffer_ref_t>& refs = vertex ? entry.proto->vertex_refs : entry.proto->index_refs;
        // The prototype still refers to the old buffer, so its reference is replaced together with
        // it.
        refs[0] = buffer_ref_t(vertex ? &entry_vertex_stream : &entry_index_stream, buffer, &entry, nullptr, -1);
    }
    // Set on each call, even when the buffer is kept.
    buffer->fill = fill;
}

void segment_cache_base_u::destroy_entry(segment_cache_item_t* entry)
{
    // Pieces still naming the entry forget it.
    for (segment_cache_item_t::item_info_t& member : entry->members)
        if (segment_data_t* piece = segment_cache_member_piece(member))
            for (segment_cache_item_t*& slot : piece->cache_entries)
                if (slot == entry)
                    slot = nullptr;
    // The key lives inside the entry, so the table has to drop it before the entry is deleted.
    if (hash_table_t::entry_t* found = table_.find(&entry->key, sizeof entry->key))
        table_.remove_entry(found);
    if (entry->prev)
        entry->prev->next = entry->next;
    else
        entries_ = entry->next;
    if (entry->next)
        entry->next->prev = entry->prev;
    delete entry;
}

void segment_cache_base_u::destroy_all_entries()
{
    // destroy_entry moves the list's head on, which is what ends this loop.
    while (entries_)
        destroy_entry(entries_);
}

// Returns whether a water entry was added to the view. With skip_special set, water entries are
// passed over before that point, so the result is false.
bool segment_cache_base_u::render_items(r_draw_context_t* view, bool skip_special)
{
    bool water = false;
    for (segment_cache_item_t* entry = entries_; entry; entry = entry->next) {
        if (entry->indices_written == 0)
            continue;
        if (skip_special && (entry->flags & (SCE_water | SCE_special)))
            continue;
        parameter_packet_u* packet = entry->model_packet.get();
        // The packet's class is checked before the cast. Placing it must come before each draw,
        // since the view's origin can differ from the last one.
        if (packet && unit_class_is_kind_of(packet, &segment_pp_model_u::descriptor))
            static_cast<segment_pp_model_u*>(packet)->place_for_view(entry->origin, view->view_origin);
        view->add(entry->proto.get(), 0.0f);
        if (entry->flags & SCE_water)
            water = true;
    }
    return water;
}

bool segment_cache_base_u::water_in_sight(const r_draw_context_t& sight, const int32_t view_origin[3],
                                          float level) const
{
    for (const segment_cache_item_t* entry = entries_; entry; entry = entry->next) {
        for (const segment_cache_item_t::item_info_t& member : entry->members) {
            segment_t* segment = nullptr;
            const segment_data_t* piece = segment_cache_member_piece(member, &segment);
            // Water counts as the same surface when the levels differ by less than half a unit:
            // for level 10, a piece at 10.4 matches and one at 10.5 does not.
            if (!piece || !(piece->flags & SEGP_water) || !(segment->flags & SEGF_shown) ||
                std::fabs(piece->water_level - level) >= 0.5f)
                continue;
            const vec3_t centre = piece->centre + metres_from(segment->origin, view_origin);
            if (sight.is_visible(centre, piece->radius))
                return true;
        }
    }
    return false;
}

// Draws the members that `sight` sees and that reach up to `lowest`, into `view`. Visibility is
// worked out per member first, and the second index buffer is rewritten only if some answer
// changed or the old indices are stale.
void segment_cache_base_u::render_seen_items(r_draw_context_t* view, const r_draw_context_t& sight, float lowest)
{
    for (segment_cache_item_t* entry = entries_; entry; entry = entry->next) {
        if (entry->indices_written == 0 || !entry->index_buffer || entry->proto->vertex_refs.empty())
            continue;
        parameter_packet_u* packet = entry->model_packet.get();
        if (packet && unit_class_is_kind_of(packet, &segment_pp_model_u::descriptor))
            static_cast<segment_pp_model_u*>(packet)->place_for_view(entry->origin, view->view_origin);
        // While members came or went the vertices are still the old ones:
        // the main indices, written for them, are drawn whole.
        if (entry->flags & SCE_dirty) {
            view->add(entry->proto.get(), 0.0f);
            continue;
        }
        bool changed = entry->seen_stale;
        for (segment_cache_item_t::item_info_t& member : entry->members) {
            segment_t* segment = nullptr;
            const segment_data_t* piece = segment_cache_member_piece(member, &segment);
            bool seen = false;
            if (piece && (segment->flags & SEGF_shown)) {
                const vec3_t centre = piece->centre + metres_from(segment->origin, view->view_origin);
                // The top of the sphere is what must reach `lowest`: a centre at -3 with radius 2
                // tops out at -1 and passes a lowest of -2.
                seen = centre.y + piece->radius >= lowest && sight.is_visible(centre, piece->radius);
            }
            changed = changed || seen != member.seen;
            member.seen = seen;
        }
        if (changed) {
            // Cleared before the refill, whose callback reads the seen marks set in the loop above
            // and does not set this flag again.
            entry->seen_stale = false;
            if (!entry->seen_proto.get())
                make_seen_proto(*entry);
            r_buffer_t*& buffer = entry->seen_index_buffer;
            // Matching the main index buffer's size leaves room for all its indices, even when
            // each member is seen.
            if (!buffer || buffer->size < entry->index_buffer->size) {
                r_buffer_release_reference(buffer);
                buffer = r_buffer_create(entry->index_buffer->size, index_buffer_flags);
                r_buffer_add_reference(buffer);
                buffer->owner = entry;
                buffer->fill = refill_i_buffer_seen;
                entry->seen_proto->index_refs[0] =
                    buffer_ref_t(&entry_seen_index_stream, buffer, entry, nullptr, -1);
            }
            segment_cache_ask_refill(buffer);
        }
        // Nothing is in sight, or no seen prototype was ever needed, so there is nothing to draw
        // for this entry.
        if (entry->seen_indices_written == 0 || !entry->seen_proto.get())
            continue;
        // The vertices' buffer is the main prototype's, which a grown entry
        // replaces.
        entry->seen_proto->vertex_refs[0] = entry->proto->vertex_refs[0];
        view->add(entry->seen_proto.get(), 0.0f);
    }
}

// Rewrites each entry's index buffer for one view. The callback takes no view argument, so the
// view is passed through the entry and cleared afterwards; this needs the refill to run the
// callback before it returns.
void segment_cache_base_u::notify_items_for_view(r_draw_context_t* view)
{
    for (segment_cache_item_t* entry = entries_; entry; entry = entry->next) {
        if (!entry->index_buffer)
            continue;
        entry->view = view;
        segment_cache_ask_refill(entry->index_buffer);
        entry->view = nullptr;
    }
}

}  // namespace zarel
