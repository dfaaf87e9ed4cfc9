#include "render/zml_buffer.h"

#include <cstring>

#include "system/log.h"
#include "system/system_memory.h"

namespace zarel {

namespace {
// The storage of every item buffer alive ("zml buffers" of the ui command's list).
uint64_t buffer_bytes = 0;
}  // namespace

uint64_t zml_buffer_bytes() { return buffer_bytes; }

zml_buffer_t::zml_buffer_t(uint32_t size)
{
    storage = static_cast<uint8_t*>(mem_alloc(size));
    if (storage)
        capacity = size;
    buffer_bytes += capacity;
    clear();
}

zml_buffer_t::~zml_buffer_t()
{
    buffer_bytes -= capacity;
    mem_free(storage);
}

void zml_buffer_t::clear()
{
    cursor = storage;
    end = storage;
    item_count = 0;
}

zml_item_t* zml_buffer_t::alloc_item(uint32_t name_length)
{
    // The back link is one byte: it must hold the record size minus one.
    if (name_length > 255 - zml_item_head_size)
        ZL_FATAL("zml item name too long");
    const uint32_t size = zml_item_head_size + name_length + 1;
    if (!storage || used_bytes() + uint64_t(size) > capacity)
        return nullptr;
    auto* item = reinterpret_cast<zml_item_t*>(end);
    item->set_tex(tex_rect_t{});
    item->set_rect(rect_t{});
    item->set_cell(rect_t{});
    item->set_colour(0xFFFFFFFFu);
    item->set_material_index(0);
    item->set_flags(0);
    item->bytes_[55] = uint8_t(name_length);
    std::memset(item->name(), 0, name_length);
    end[size - 1] = uint8_t(size - 1);
    end += size;
    ++item_count;
    cursor = end;
    return item;
}

zml_item_t* zml_buffer_t::add_item(const char* name)
{
    if (!name)
        return alloc_item(0);
    zml_item_t* item = alloc_item(zml_item_name_size);
    if (!item) {
        log_error("[zml] buffer too small, dropping zml item.");
        return nullptr;
    }
    char* slot = item->name();
    std::strncpy(slot, name, zml_item_name_size);
    slot[zml_item_name_size - 1] = 0;
    return item;
}

zml_item_t* zml_buffer_t::next_item()
{
    uint8_t* at = first_visited();
    if (!at || at >= end)
        return nullptr;
    auto* item = reinterpret_cast<zml_item_t*>(at);
    cursor = at + item->size();
    return item;
}

zml_item_t* zml_buffer_t::previous_item()
{
    uint8_t* at = first_visited();
    if (!at || at <= storage)
        return nullptr;
    cursor = at - (uint32_t(at[-1]) + 1);
    return reinterpret_cast<zml_item_t*>(cursor);
}

void zml_buffer_t::get_bounds(rect_t& out)
{
    uint8_t* start = first_visited();
    out = rect_t{};
    bool first = true;
    for (uint8_t* at = start; at && at < end;) {
        const auto* item = reinterpret_cast<const zml_item_t*>(at);
        const rect_t rect = item->rect();
        if (first)
            out = rect;
        else
            out.extend_by(rect);
        first = false;
        at += item->size();
    }
    cursor = start;
}

void zml_buffer_t::translate(float dx, float dy)
{
    for (uint8_t* at = first_visited(); at && at < end;) {
        auto* item = reinterpret_cast<zml_item_t*>(at);
        rect_t rect = item->rect();
        rect.offset(dx, dy);
        item->set_rect(rect);
        rect_t cell = item->cell();
        cell.offset(dx, dy);
        item->set_cell(cell);
        at += item->size();
    }
}

// Reallocates the storage to at least wanted bytes; every position keeps its
// offset from the start.
bool zml_buffer_t::grow(uint32_t wanted)
{
    if (storage && capacity >= wanted)
        return true;
    uint8_t* old = storage;
    auto* moved = static_cast<uint8_t*>(mem_realloc(storage, wanted ? wanted : 1));
    if (!moved) {
        log_error("[zml] cannot grow an item buffer to %u bytes", wanted);
        return false;
    }
    auto rebase = [&](uint8_t*& at) {
        if (at && old)
            at = moved + (at - old);
        else if (!at)
            at = moved;
    };
    rebase(cursor);
    rebase(end);
    if (measuring) {
        rebase(saved_cursor);
        rebase(saved_end);
    }
    storage = moved;
    buffer_bytes += wanted - capacity;
    capacity = wanted;
    return true;
}

bool zml_buffer_t::copy_from(const zml_buffer_t& source)
{
    if (&source == this) {
        cursor = storage;
        return true;
    }
    const uint32_t used = source.used_bytes();
    if (!grow(used))
        return false;
    if (used)
        std::memcpy(storage, source.storage, used);
    cursor = storage;
    end = storage + used;
    item_count = source.item_count;
    return true;
}

bool zml_buffer_t::append(const zml_buffer_t& source)
{
    const uint32_t added = source.used_bytes();
    const uint32_t own = used_bytes();
    if (uint64_t(own) + added > UINT32_MAX || !grow(own + added))
        return false;
    // A buffer appended to itself has just moved with the growth: copy from
    // its new storage.
    if (added)
        std::memmove(end, source.storage, added);
    end += added;
    item_count += source.item_count;
    return true;
}

}  // namespace zarel
