// The cube segment cache: membership follows what the reflection cube sees.
// Every cube pass announces the pieces in view; a member not announced for
// three refills ages out, and each pass rebuilds the index buffers with only
// the pieces whose spheres the cube view sees.
#include <algorithm>

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/surface_transition.h"
#include "system/log.h"

namespace zarel {

namespace {

// Index of this cache's pointer in a piece's cache_entries; a cube entry is found and cleared
// through this slot alone, so a piece can sit in another cache at the same time.
constexpr uint32_t cube_slot = 1;
// Compared after the increment in refill_buffers: a member last announced at age 0 goes to 1, then
// 2, and is dropped on the third refill, when it reaches 3.
constexpr uint32_t aged_out = 3;

}  // namespace

unit_base_t* segment_cache_cube_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void segment_cache_cube_u::cache_segment(segment_t* segment)
{
    kdop_item_u* item = segment ? segment->owner.get() : nullptr;
    if (!segment)
        return;
    for (uint32_t index = 0; index < segment->pieces.count(); ++index) {
        segment_data_t& piece = segment->pieces[index];
        if (piece.indices.count() == 0 || !piece.proto.get() || (piece.flags & SEGP_not_in_cube))
            continue;
        // A piece that already has an entry just gets its age reset. The entry is not marked
        // dirty, so a steady set of pieces costs no vertex refill.
        if (segment_cache_item_t* known = piece.cache_entries[cube_slot]) {
            if (segment_cache_item_t::item_info_t* member = known->find_member(item, index))
                member->age = 0;
            else
                log_error("[segment_cube_cache] cached item lost!");
            continue;
        }
        // The cube view draws plain water: a water piece is keyed and drawn
        // with its mirror material's source for this step.
        r_proto_t* proto = piece.proto.get();
        // entry_for_piece reads proto->material both for the key and for a new entry's prototype,
        // so the swap has to surround that call. The own material is put back below on each path,
        // with or without an entry.
        c_item_t* own = proto->material;
        c_item_t* source = piece.flags & SEGP_water ? get_water_source_item(own) : nullptr;
        if (source)
            proto->material = source;
        // Null comes back for a piece too large for an entry or when the entry could not be
        // stored; the slot then stays null and the next announcement tries again.
        if (segment_cache_item_t* entry = entry_for_piece(*segment, piece)) {
            if (segment_cache_item_t::item_info_t* member = entry->find_member(item, index))
                member->age = 0;
            else
                add_member(*entry, item, piece, index, cube_slot);
        }
        proto->material = own;
    }
}

void segment_cache_cube_u::uncache_item(kdop_item_u* item, bool refresh)
{
    segment_t* segment = item ? item->get_segment() : nullptr;
    if (!segment)
        return;
    if (!refresh) {
        uncache_segment(item, *segment);
        return;
    }
    if (segment->first_terrain_piece < 0)
        return;
    // A refresh keeps the terrain pieces and those before them: with the first at 2 and a count of
    // 5, the walk starts at index 7. From there, pieces whose low flag byte is below 64 are kept
    // too.
    remove_pieces(item, *segment, uint32_t(segment->first_terrain_piece) + segment->terrain_piece_count, true);
}

void segment_cache_cube_u::uncache_segment(const kdop_item_u* item, segment_t& segment)
{
    remove_pieces(item, segment, 0, false);
}

void segment_cache_cube_u::remove_pieces(const kdop_item_u* item, segment_t& segment, uint32_t first,
                                         bool detail_only)
{
    for (uint32_t index = first; index < segment.pieces.count(); ++index) {
        segment_data_t& piece = segment.pieces[index];
        segment_cache_item_t* entry = piece.cache_entries[cube_slot];
        if (!entry || (detail_only && (piece.flags & 0xFF) < 64))
            continue;
        // This just shrinks the byte counts and marks the entry dirty. Buffers, and an entry left
        // empty, wait for refill_buffers.
        remove_member(*entry, item, index, piece);
        piece.cache_entries[cube_slot] = nullptr;
    }
}

void segment_cache_cube_u::refill_buffers()
{
    for (segment_cache_item_t* entry = first_entry(); entry;) {
        // Taken before the body runs, because destroy_entry may delete the current entry.
        segment_cache_item_t* next = entry->next;
        auto& members = entry->members;
        // Walks backwards so that erasing member i shifts only members already aged in this pass.
        for (size_t i = members.size(); i-- > 0;) {
            if (++members[i].age < aged_out)
                continue;
            segment_t* segment = nullptr;
            segment_data_t* piece = segment_cache_member_piece(members[i], &segment);
            if (!piece) {
                log_error("[segment_cache_item] Removing deleted segment.");
            } else {
                take_bytes(*entry, *piece);
                piece->cache_entries[cube_slot] = nullptr;
            }
            members.erase(members.begin() + std::ptrdiff_t(i));
        }
        if (entry->flags & SCE_dirty) {
            if (entry->vertex_bytes != 0 && entry->index_bytes != 0) {
                ensure_buffer(*entry, true, refill_v_buffer);
                ensure_buffer(*entry, false, refill_i_buffer_cube);
                // Refilling the vertices also clears SCE_dirty. The index buffer merely has its
                // callback set here; notify_items_for_view asks for its refill once a view is
                // known.
                segment_cache_ask_refill(entry->vertex_buffer);
            } else {
                destroy_entry(entry);
            }
        }
        entry = next;
    }
}

}  // namespace zarel
