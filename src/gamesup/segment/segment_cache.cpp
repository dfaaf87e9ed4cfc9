// The main segment cache: ready segments' pieces join their entries a few
// at a time, entries are refilled in bounded amounts per frame, and hiding
// a segment rewrites only its entries' indices.
#include "gamesup/segment/segment_cache.h"

#include <algorithm>

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "system/log.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(segment_cache_base_u, "segment_cache_base")
ZL_UNIT_ATTRIBUTES(segment_cache_u, "segment_cache")
ZL_UNIT_ATTRIBUTES(segment_cache_cube_u, "segment_cache_cube")

namespace {

// More queued items than this take 20 passes a frame instead of one.
constexpr size_t busy_queue = 100;
// With 101 items waiting, a frame takes 20 items and moves up to 40 entries on to their refills;
// with 100 waiting it takes one item and up to two entries.
constexpr uint32_t busy_passes = 20;
constexpr uint32_t entries_per_pass = 2;
constexpr uint32_t detail_byte = 64;

// Keeps the lists free of duplicates, so an entry asked for by many pieces is refilled once, in
// the place of its first request.
void push_once(std::vector<segment_cache_item_t*>& list, segment_cache_item_t* entry)
{
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
}

void drop_from(std::vector<segment_cache_item_t*>& list, segment_cache_item_t* entry)
{
    std::erase(list, entry);
}

// Compares the low byte as a number: either 0x40 or 0x80 makes it at least 64, while 0x3F, with
// all the lower bits set, stays below. This is the same choice as the mask in cache_item.
bool is_detail(const segment_data_t& piece) { return (piece.flags & 0xFF) >= detail_byte; }

// The pieces after the terrain pieces; none without a terrain piece.
template <typename Visit>
void for_each_after_terrain(segment_t& segment, Visit visit)
{
    if (segment.first_terrain_piece < 0)
        return;
    // With the first terrain piece at 3 and two terrain pieces, the walk starts at 5.
    for (uint32_t i = uint32_t(segment.first_terrain_piece) + segment.terrain_piece_count; i < segment.pieces.count();
         ++i)
        visit(i, segment.pieces[i]);
}

}  // namespace

unit_base_t* segment_cache_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void segment_cache_u::destroy_attributes()
{
    // The refill lists hold plain pointers to entries, so they are emptied before the base class
    // destroys the entries.
    forget_all();
    segment_cache_base_u::destroy_attributes();
}

void segment_cache_u::forget_all()
{
    pending_index_.clear();
    pending_full_.clear();
    queued_.clear();
    queued_set_.clear();
    to_refill_.clear();
    vertex_refills_.clear();
    index_refills_.clear();
}

void segment_cache_u::add_piece(kdop_item_u* item, segment_t& segment, uint32_t index)
{
    segment_data_t& piece = segment.pieces[index];
    segment_cache_item_t* entry = entry_for_piece(segment, piece);
    if (!entry)
        return;
    // Slot 0 of a piece's cache_entries is the main cache's; remove_piece and refresh read the
    // same slot.
    add_member(*entry, item, piece, index, 0);
    push_once(to_refill_, entry);
}

void segment_cache_u::remove_piece(const kdop_item_u* item, segment_t& segment, uint32_t index)
{
    segment_data_t& piece = segment.pieces[index];
    segment_cache_item_t* entry = piece.cache_entries[0];
    if (!entry)
        return;
    remove_member(*entry, item, index, piece);
    // remove_member leaves the piece naming its entry, so the slot is cleared here; a stale
    // pointer would outlive an entry destroyed below.
    piece.cache_entries[0] = nullptr;
    piece.flags &= ~uint32_t(SEGP_refilled);
    if (entry->members.empty()) {
        // An emptied entry must leave all three lists before it is destroyed, or the next refill
        // would follow a dangling pointer.
        drop_from(vertex_refills_, entry);
        drop_from(index_refills_, entry);
        drop_from(to_refill_, entry);
        destroy_entry(entry);
    } else {
        push_once(to_refill_, entry);
    }
}

void segment_cache_u::cache_item(kdop_item_u* item, bool refresh)
{
    if (!item) {
        log_error("[segment_cache] Attempt to cache a NULL item.");
        return;
    }
    segment_t* segment = item->get_segment();
    if (!segment || is_queued(item))
        return;
    if (!refresh) {
        // The deque keeps the order and the set answers is_queued quickly; the two have to change
        // together.
        queued_.emplace_back(item);
        queued_set_.insert(item);
        return;
    }
    // The detail test comes first, so a piece that is both detail and far joins instead of
    // leaving.
    for_each_after_terrain(*segment, [&](uint32_t index, segment_data_t& piece) {
        if (piece.flags & (0x40 | 0x80))
            add_piece(item, *segment, index);
        else if (piece.flags & SEGP_far)
            remove_piece(item, *segment, index);
    });
    segment->flags |= SEGF_detail_cached;
}

void segment_cache_u::uncache_item(kdop_item_u* item, bool refresh)
{
    segment_t* segment = item ? item->get_segment() : nullptr;
    if (!segment)
        return;
    if (refresh) {
        for_each_after_terrain(*segment, [&](uint32_t index, segment_data_t& piece) {
            if (is_detail(piece))
                remove_piece(item, *segment, index);
            else if (piece.flags & SEGP_far)
                add_piece(item, *segment, index);
        });
        segment->flags &= ~uint32_t(SEGF_detail_cached);
        return;
    }
    uncache_segment(item, *segment);
}

void segment_cache_u::uncache_segment(const kdop_item_u* item, segment_t& segment)
{
    // The queue holds the item, whose pieces it adds from the segment the
    // item has then: only a queue place for this segment (or for none, when
    // the item is letting go) is taken back.
    const segment_t* current = item ? item->get_segment() : nullptr;
    // The erase answers whether the item was queued, so the test itself takes it out of the set
    // and the deque is searched only when there is something to find.
    if (item && (!current || current == &segment) && queued_set_.erase(item)) {
        std::erase_if(queued_, [item](const link_ptr_t<kdop_item_u>& queued) { return queued.stored() == item; });
        return;
    }
    // Trying every index is harmless, since remove_piece returns at once for a piece without an
    // entry.
    for (uint32_t index = 0; index < segment.pieces.count(); ++index)
        remove_piece(item, segment, index);
    segment.flags &= ~uint32_t(SEGF_all_cached | SEGF_detail_cached);
}

void segment_cache_u::request_item(kdop_item_u* item)
{
    // A queued item needs no request: when its pieces join, add_piece lists their entries for a
    // full refill.
    if (item && !is_queued(item))
        refresh(item, pending_index_, index_refills_);
}

// Goes through to_refill_, so update passes these entries on at its bounded rate, to both vertices
// and indices; request_item puts its entries straight on the index list.
void segment_cache_u::request_refill(kdop_item_u* item) { refresh(item, pending_full_, to_refill_); }

// A ready segment's entries join the list now; a segment not ready yet
// waits in the pending list.
void segment_cache_u::refresh(kdop_item_u* item, std::vector<link_ptr_t<kdop_item_u>>& pending,
                              std::vector<segment_cache_item_t*>& list)
{
    segment_t* segment = item ? item->get_segment() : nullptr;
    if (!segment)
        return;
    if (!(segment->flags & SEGF_ready)) {
        pending.emplace_back(item);
        return;
    }
    for (const segment_data_t& piece : segment->pieces)
        if (piece.cache_entries[0])
            push_once(list, piece.cache_entries[0]);
}

void segment_cache_u::add_pieces_of(kdop_item_u* item)
{
    segment_t* segment = item ? item->get_segment() : nullptr;
    if (!segment)
        return;
    // Detail pieces stay out here and join through cache_item with refresh.
    for (uint32_t index = 0; index < segment->pieces.count(); ++index)
        if (!is_detail(segment->pieces[index]))
            add_piece(item, *segment, index);
}

void segment_cache_u::update()
{
    // Counted once before the loop, so the number of passes does not fall as the queue empties.
    const uint32_t passes = queued_.size() > busy_queue ? busy_passes : 1;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        if (!queued_.empty()) {
            link_ptr_t<kdop_item_u> first = std::move(queued_.front());
            queued_.pop_front();
            // The set is keyed by the stored address, which also serves when get() no longer gives
            // an item; add_pieces_of accepts null.
            queued_set_.erase(first.stored());
            add_pieces_of(first.get());
        }
        // Runs after the item has joined, so with a short list its entries can move on in the same
        // pass.
        for (uint32_t n = 0; n < entries_per_pass && !to_refill_.empty(); ++n) {
            segment_cache_item_t* entry = to_refill_.front();
            to_refill_.erase(to_refill_.begin());
            push_once(vertex_refills_, entry);
            push_once(index_refills_, entry);
        }
    }
    // Items asked about before their segments were ready.
    const auto settle = [](std::vector<link_ptr_t<kdop_item_u>>& pending, std::vector<segment_cache_item_t*>& to) {
        // True drops the link: the item or its segment is gone, or its entries have just been
        // listed. A segment still not ready keeps its place for the next frame.
        std::erase_if(pending, [&](const link_ptr_t<kdop_item_u>& link) {
            kdop_item_u* item = link.get();
            segment_t* segment = item ? item->get_segment() : nullptr;
            if (!segment)
                return true;
            if (!(segment->flags & SEGF_ready))
                return false;
            for (const segment_data_t& piece : segment->pieces)
                if (piece.cache_entries[0])
                    push_once(to, piece.cache_entries[0]);
            return true;
        });
    };
    settle(pending_index_, index_refills_);
    settle(pending_full_, to_refill_);
}

void segment_cache_u::refill_list(std::vector<segment_cache_item_t*>& list, bool vertex)
{
    // A fill may not change the list, but take it first all the same.
    std::vector<segment_cache_item_t*> entries;
    entries.swap(list);
    for (segment_cache_item_t* entry : entries) {
        // The buffer is made or grown first, and the entry's pointer is read only afterwards,
        // because growing may replace it.
        ensure_buffer(*entry, vertex, vertex ? refill_v_buffer : refill_i_buffer);
        segment_cache_ask_refill(vertex ? entry->vertex_buffer : entry->index_buffer);
    }
}

void segment_cache_u::refill_buffers()
{
    // Indices count from the vertices of the members before them, so an entry whose members
    // changed needs its vertices written again along with its indices.
    for (segment_cache_item_t* entry : index_refills_)
        if (entry->flags & SCE_dirty)
            push_once(vertex_refills_, entry);
    refill_list(vertex_refills_, true);
    refill_list(index_refills_, false);
}

void segment_cache_u::rebuild_buffers()
{
    while (!queued_.empty()) {
        link_ptr_t<kdop_item_u> first = std::move(queued_.front());
        queued_.pop_front();
        add_pieces_of(first.get());
    }
    // Cleared in one go, as the loop above took every item out of the queue.
    queued_set_.clear();
    for (segment_cache_item_t* entry : to_refill_) {
        push_once(vertex_refills_, entry);
        push_once(index_refills_, entry);
    }
    to_refill_.clear();
    refill_buffers();
}

}  // namespace zarel
