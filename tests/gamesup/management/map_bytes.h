// Map files built as bytes in the layout of each version, so that the map
// reader is tested against the layout itself. Items are the record items of
// the test controller (map_test_support.h).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "map_test_support.h"
#include "support/record_bytes.h"

namespace zarel::test {

class map_bytes_t : public record_bytes_t {
public:
    // The version, the game's fields from 606 on, the node and item counts.
    map_bytes_t& header(uint32_t version, uint32_t node_count, uint32_t item_count,
                        uint64_t game_id = test_ctrl_u::game_id, uint32_t game_map_version = 0)
    {
        u32(version);
        if (version >= 606) {
            u64(game_id);
            u32(game_map_version);
        }
        u32(node_count);
        u32(item_count);
        return *this;
    }

    // A record item: its kind, the header of the box lo..hi (flags 0x20,
    // stored view class 1), its node indices.
    map_bytes_t& item(uint32_t kind, std::initializer_list<uint32_t> node_indices, const vec3_t& lo = {0, 0, 0},
                      const vec3_t& hi = {1, 1, 1})
    {
        u32(kind);
        const kdop_bounds_t box = kdop_bounds_t::of_box(lo, hi);
        for (float value : box.minima)
            f32(value);
        for (float value : box.maxima)
            f32(value);
        u32(0x20).u8(1);
        u32(uint32_t(node_indices.size()));
        for (uint32_t index : node_indices)
            u32(index);
        return *this;
    }

    // A node at a position in 1/256 m, written as metres before 601 and with
    // the extra byte before 600.
    map_bytes_t& node(uint32_t version, const int32_t (&position)[3], uint32_t backward, uint32_t forward,
                      uint32_t flags = 0)
    {
        for (int32_t value : position) {
            if (version > 600)
                i32(value);
            else
                f32(float(value) / 256.0f);
        }
        f32s({0.0f, 0.0f, -1.0f});
        u32(backward).u32(forward).u32(flags);
        if (version < 600)
            u8(0);
        return *this;
    }

    // The start placement (its rotation from 605 on) and the end marker
    // (from 508 on).
    map_bytes_t& tail(uint32_t version, const vec3_t& start = {1.0f, 2.0f, 3.0f},
                      uint32_t marker = core_ctrl_u::map_end_marker)
    {
        f32s({start.x, start.y, start.z});
        if (version >= 605)
            f32s({0.0f, 0.0f, 1.0f, 0.0f});
        if (version >= 508)
            u32(marker);
        return *this;
    }
};

constexpr uint32_t no_link = 0xFFFFFFFF;

}  // namespace zarel::test
