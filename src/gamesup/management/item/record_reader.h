// What the readers of item records that link definitions and nodes share:
// one record read field by field, where a failed read marks the record
// failed but the fields go on (so that every field is consumed), and a link
// the context refuses (the reference limit) or a node index outside the
// file's nodes ends it.
#pragma once

#include <cstdint>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"

namespace zarel {

class item_record_reader_t {
public:
    // A node index with this bit names no node.
    static constexpr uint32_t no_node_bit = 0x80000000;

    // owner: what the lines name as the record's item ("road", "prefab").
    item_record_reader_t(file_t* file, map_read_context_t& context, const char* owner)
        : file_(file), context_(context), owner_(owner)
    {
    }

    void u16(uint16_t& value) { ok_ = file_read_u16(file_, value) && ok_; }
    void u32(uint32_t& value) { ok_ = context_.read_u32(file_, value) && ok_; }
    void f32(float& value) { ok_ = file_read_f32(file_, value) && ok_; }
    void u64(uint64_t& value) { ok_ = file_read_u64(file_, value) && ok_; }

    // A definition by the token of its name under the prefix.
    template <typename T>
    void token(link_ptr_t<T>& link, const char* prefix, const char* kind)
    {
        uint64_t stored = 0;
        if (!file_read_u64(file_, stored)) {
            ok_ = false;
            return;
        }
        set(link, find_definition_by_token<T>(token_t{stored}, prefix, kind, owner_));
    }

    // An old map's definition: an s16 index into the server's list, -1 none.
    template <typename T>
    void by_index(link_ptr_t<T>& link, const owner_array_t<T>* list, const char* kind)
    {
        uint16_t stored = 0;
        if (!file_read_u16(file_, stored)) {
            ok_ = false;
            return;
        }
        set(link, int16_t(stored) == -1 ? nullptr : at(list, uint32_t(int16_t(stored)), kind));
    }

    // An old map's index: outside its list (or with no list loaded) null and
    // a line.
    template <typename T>
    static T* at(const owner_array_t<T>* list, uint32_t index, const char* kind)
    {
        if (!list) {
            log_error("The %s definition %u of the map is not defined (no definitions are loaded); it is left out.",
                      kind, index);
            return nullptr;
        }
        return core_resource_server_u::definition_at(*list, index, kind);
    }

    // A definition found (or none): linked through the context.
    template <typename T>
    void set(link_ptr_t<T>& link, T* found)
    {
        if (!found || !found->is_live())
            link.reset();
        else if (!context_.link(link, found))
            refused_ = true;
    }

    // Top bit set: no node; else one of this file's nodes or the record
    // fails.
    void node(link_ptr_t<node_item_u>& link)
    {
        uint32_t index = 0;
        if (!context_.read_u32(file_, index)) {
            ok_ = false;
            return;
        }
        link.reset();
        if (index & no_node_bit)
            return;
        node_item_u* found = nullptr;
        if (!context_.node_from_record(index, found) || !context_.link(link, found))
            refused_ = true;
    }

    void fail() { ok_ = false; }
    bool ok() const { return ok_; }
    bool refused() const { return refused_; }

protected:
    file_t* file_;
    map_read_context_t& context_;

private:
    const char* owner_;
    bool ok_ = true;
    bool refused_ = false;
};

}  // namespace zarel
