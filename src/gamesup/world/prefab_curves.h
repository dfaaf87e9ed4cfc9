// The look-ups over a prefab descriptor's traffic curves that the prefab's
// traffic needs and that need nothing of the map: which curve a lane enters
// by, which node and lane a curve leaves by, the random choice of the next
// curve, and which curves of a special prefab cross each other. Every
// function takes a descriptor that passed prefab_file::check.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "gamesup/world/prefab_desc_file.h"
#include "zlcore/math/placement.h"

namespace zarel::prefab_curves {

// Curve flags.
inline constexpr uint32_t flag_stop = 0x1;
inline constexpr uint32_t flag_avoided = 0x4;
inline constexpr uint32_t flag_indicator_second = 0x8;
inline constexpr uint32_t flag_indicator_first = 0x10;
inline constexpr uint32_t flag_slow = 0x40;
inline constexpr uint32_t flag_very_slow = 0x80;
inline constexpr uint32_t flag_light_phase_2 = 0x100;
inline constexpr uint32_t flag_crossing = 0x200;

// The random choice tries this many following curves.
inline constexpr uint32_t choice_tries = 4;
// Crossing curves beyond this many are not paired (the pairing is
// quadratic in them).
inline constexpr uint32_t max_crossing_curves = 256;

// Whether the index names a curve of the descriptor.
bool is_curve(const uint8_t* data, int32_t curve);

// The entry curve of a descriptor node for a lane (|lane| 1 to 8), -1 when
// the node or lane has none.
int32_t entry_curve(const uint8_t* data, uint32_t node, int32_t lane);

// The descriptor node and exit slot that hold the curve, the first in node
// and slot order; false when no node's exit slot holds it.
struct exit_slot_t {
    uint32_t node = 0;
    uint32_t slot = 0;
};
bool find_exit_slot(const uint8_t* data, int32_t curve, exit_slot_t& out);

// The first descriptor node named in a curve's end-node mask (bit j + 1 for
// node j), -1 when it names none of the descriptor's nodes.
int32_t first_end_node(const uint8_t* data, uint32_t end_node_mask);
// The node whose bit alone makes up the mask, or the node count when the
// mask is not a single node's bit.
uint32_t single_end_node(const uint8_t* data, uint32_t end_node_mask);

// The next curve after `curve`: from the following slot (random15 x count)
// >> 15 on, up to four following curves are tried; one is taken when it is
// not avoided (or avoided curves are wanted) and one of its end nodes, in
// ascending order, is open (bit j of open_nodes). Without an acceptable one
// the curve reached after the fourth try is answered and `fallback` is set.
// -1 when the curve has no following curve.
int32_t choose_next_curve(const uint8_t* data, int32_t curve, bool wants_avoided, uint32_t open_nodes,
                          int32_t random15, bool* fallback = nullptr);

// Depth first over the curves that follow `curve`, in the order a
// vehicle's list of what lies ahead wants them: for each following curve F,
// visit(F), then the curves after F when goes_on(F) says so; goes_on
// decides for `curve` itself too. At most `limit` visits (a loop of curves
// would never end otherwise); the branch being walked is kept here, not on
// the call stack. Answers the visits made.
template <typename goes_on_t, typename visit_t>
uint32_t walk_ahead(const uint8_t* data, int32_t curve, uint32_t limit, goes_on_t&& goes_on, visit_t&& visit)
{
    struct branch_t {
        int32_t curve;
        uint32_t followed;
    };
    std::vector<branch_t> branches;
    if (is_curve(data, curve) && goes_on(curve))
        branches.push_back({curve, 0});
    uint32_t visits = 0;
    while (!branches.empty() && visits < limit) {
        const branch_t at = branches.back();
        const prefab_file::curve_t record = prefab_file::curve(data, uint32_t(at.curve));
        if (at.followed >= record.next_count) {
            branches.pop_back();
            continue;
        }
        ++branches.back().followed;
        const int32_t next = record.next[at.followed];
        visit(next);
        ++visits;
        if (goes_on(next))
            branches.push_back({next, 0});
    }
    return visits;
}

// Whether the horizontal chords a-b and c-d cross, for the order given: with
// f the cross product of the second chord with the first, only f > 0.001
// finds a crossing; the other order finds the rest.
bool chords_cross(const vec3_t& a, const vec3_t& b, const vec3_t& c, const vec3_t& d);

// A crossing curve's entry in the map of a special prefab: its partner, the
// partner's key (the partner's first preceding curve) and whether a vehicle
// is on this curve now.
struct crossing_t {
    int32_t partner = -1;
    int32_t partner_key = -1;
    uint8_t occupied = 0;
};
using crossing_map_t = std::map<int32_t, crossing_t>;

// Pairs the crossing curves (flag 0x200) whose chords cross where the
// placement puts them, keyed by each curve's first preceding curve. A pair
// is added only when neither curve is yet a key; an existing key is kept.
// A crossing curve without a preceding curve has no key to hold its entry
// and is left out. Answers false when crossing curves beyond the cap were
// left out.
bool find_crossings(const uint8_t* data, const placement_t& placement, crossing_map_t& out);

}  // namespace zarel::prefab_curves
