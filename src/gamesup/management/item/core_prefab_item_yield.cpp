// The yield rules of crossroads and roundabouts. Vehicles coordinate through
// the prefab's yield table, one record per exit lane class and descriptor
// node: on a crossroads the first vehicle of a queue reserves its approach
// when it comes near, vehicles on the prefab mark the turns they drive and
// vehicles standing at an exit mark it blocked; on a roundabout vehicles
// count themselves at the nodes ahead of them on the circle. The wait test
// reads the table. Every record a rule would touch outside the table (a
// route naming a node past the sixth, a node that is not the prefab's) is
// left alone and reads as empty.
#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/world/prefab_desc_file.h"

namespace zarel {

namespace {

// Byte 0 of a crossroads record: a vehicle of the approach is on one of
// its first two curves (the turn kinds take bits 0x1, 0x2 and 0x4).
constexpr uint8_t entered_bit = 0x10;
// Byte 3 of a roundabout record: on its second curve, held on the circle,
// a near-turn vehicle on its third curve.
constexpr uint8_t on_second_curve_bit = 0x1;
// wait_test puts this on the record of the node where a circling vehicle stops. Entering vehicles
// there and circling vehicles one node behind read it and stop too, so a halt spreads backwards
// round the circle.
constexpr uint8_t held_bit = 0x2;
constexpr uint8_t near_third_curve_bit = 0x4;

// The parts of a vehicle's route value.
struct route_t {
    // Curves already finished: 0 means the vehicle is on its first curve, 1 on its second.
    uint32_t driven;
    // At 1 the vehicle gives up what it still has marked in the table, on both prefab types.
    uint32_t to_drive;
    uint32_t lane_class;
    uint32_t entry;
    uint32_t exit;
};

route_t route_of(const core_traffic_vehicle_t& vehicle)
{
    // Both curve counts share one byte, four bits each, so neither can pass 15: 0x23 unpacks to 2
    // driven and 3 to drive.
    return {uint32_t(vehicle.route[0] >> 4), uint32_t(vehicle.route[0] & 0xF), vehicle.route[1], vehicle.route[2],
            vehicle.route[3]};
}

// Four zero bytes stand for no route. Such a vehicle neither announces itself nor waits for
// others, though a red light still stops it.
bool vehicle_has_route(const core_traffic_vehicle_t& vehicle)
{
    return vehicle.route[0] || vehicle.route[1] || vehicle.route[2] || vehicle.route[3];
}

bool is_on(const core_traffic_vehicle_t& vehicle, kdop_item_type_t kind)
{
    const kdop_item_u* item = vehicle.current_item.get();
    return item && item->get_type() == kind;
}

uint8_t read(const uint8_t* record, uint32_t byte) { return record ? record[byte] : 0; }
void set_bits(uint8_t* record, uint32_t byte, uint8_t bits)
{
    if (record)
        record[byte] |= bits;
}
void clear_bits(uint8_t* record, uint32_t byte, uint8_t bits)
{
    if (record)
        record[byte] &= uint8_t(~bits);
}
void write(uint8_t* record, uint32_t byte, uint8_t value)
{
    if (record)
        record[byte] = value;
}
// Counters wrap as the bytes they are.
void add(uint8_t* record, uint32_t byte, int delta)
{
    if (record)
        record[byte] = uint8_t(record[byte] + delta);
}

// The classes a route of lane class c counts in: all three for class 1,
// else its own.
struct class_set_t {
    uint32_t first;
    uint32_t last;
};
class_set_t classes_of(uint32_t lane_class)
{
    return lane_class == 1 ? class_set_t{0, 2} : class_set_t{lane_class, lane_class};
}

// The second modulo folds negative remainders back into range: -1 with n = 4 gives -1, then 3. n
// must not be zero, so callers settle the node count first.
uint32_t wrap(int64_t value, uint32_t n) { return uint32_t(((value % n) + n) % n); }

}  // namespace

// Null for a class or node outside the table; the helpers above accept that, direct indexing does
// not. On a crossroads byte 0 holds the turns being driven, byte 1 the slot index of the reserving
// vehicle, byte 2 its turn and byte 3 the blocked mark. On a roundabout byte 1 counts circling
// vehicles for the lane-change test at the exit, byte 2 counts those an entering vehicle must let
// pass, and byte 3 holds the flags.
uint8_t* core_prefab_item_u::yield_record(uint32_t lane_class, uint32_t node)
{
    return lane_class < yield_classes && node < yield_nodes ? yield_table[lane_class][node] : nullptr;
}

// Names the turn from the difference between entry and exit after both are rotated by the model's
// base node offset. A result of 0 means no known turn, and as a bit mask it matches nothing in the
// table.
uint8_t core_prefab_item_u::turn_kind(uint32_t entry_node, uint32_t exit_node) const
{
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    const int64_t o = model ? model->base_node_offset : 0;
    if (n == 4) {
        // With no offset, entry 0 and exit 1 give -1, which is turn_next, while entry 0 and exit 3
        // give -3, which is turn_previous. The wrapped differences 3 and -3 name the same
        // neighbours as -1 and 1.
        const int32_t d = int32_t(wrap(entry_node + o, 4)) - int32_t(wrap(exit_node + o, 4));
        if (d == 1 || d == -3)
            return turn_previous;
        if (d == 3 || d == -1)
            return turn_next;
        return turn_straight;
    }
    if (n == 3) {
        const uint32_t h = wrap(entry_node + o, 3);
        // The cast turns -2 into 254 and -1 into 255. Positions 1 and 2 face each other, so 1 to 2
        // and 2 to 1 are straight, and position 0 is the side arm, which has only turn_next to 1
        // and turn_previous to 2.
        switch (uint8_t(h - wrap(exit_node + o, 3))) {
        case 1:
            return h != 1 ? turn_straight : turn_previous;
        case 2:
            return turn_next;
        case 254:
            return turn_previous;
        case 255:
            return h != 0 ? turn_straight : turn_next;
        default:
            return 0;
        }
    }
    return 0;
}

// The reverse of turn_kind: from a node and a turn it finds the node reached. The roundabout rules
// also use it to step round the circle.
uint8_t core_prefab_item_u::turn_exit_node(uint32_t node, uint8_t kind) const
{
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    if (n != 3 && n != 4)
        return no_exit_node;
    if (n == 3) {
        // The three-node layout names its answers without the offset.
        const uint32_t h = wrap(node + int64_t(model ? model->base_node_offset : 0), 3);
        // Each of these three tests leaves out the position that has no such turn; that case drops
        // through to the plain arithmetic below.
        if (kind == turn_next && h != 1)
            return h == 0 ? 1 : 0;
        if (kind == turn_previous && h != 2)
            return h == 0 ? 2 : 0;
        if (kind == turn_straight && h != 0)
            return h == 1 ? 2 : 1;
    }
    switch (kind) {
    case turn_next:
        return uint8_t((node + 1) % n);
    case turn_previous:
        return uint8_t((node + n - 1) % n);
    case turn_straight:
        return uint8_t((node + 2) % n);
    default:
        return no_exit_node;
    }
}

// On three nodes the main road joins positions 1 and 2, on four nodes 1 and 3. Other node counts
// have no main road, so there no approach outranks another.
bool core_prefab_item_u::is_main_road_node(uint32_t node) const
{
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    const int64_t o = model ? model->base_node_offset : 0;
    if (n == 3) {
        const uint32_t h = wrap(node + o, 3);
        return h == 1 || h == 2;
    }
    if (n == 4) {
        const uint32_t h = wrap(node + o, 4);
        return h == 1 || h == 3;
    }
    return false;
}

// The turn that leaves at the first exit a vehicle meets: in right-hand traffic the circle runs
// through falling node numbers, so from node 0 it comes to 3, then 2, then 1.
uint8_t core_prefab_item_u::near_turn() const
{
    return (item_flags & PREFAB_left_hand_traffic) ? turn_next : turn_previous;
}

uint8_t core_prefab_item_u::far_turn() const
{
    return (item_flags & PREFAB_left_hand_traffic) ? turn_previous : turn_next;
}

// Fills out with (entry, exit) pairs of the movements that cross or join this route and returns
// how many are valid. Unsupported node counts, out-of-range nodes and a route that leaves where it
// entered give 0.
uint32_t core_prefab_item_u::conflicting_movements(const uint8_t (&route)[4], uint8_t (&out)[6][2]) const
{
    // (exit offset, entry offset) from the vehicle's own entry node, by the
    // exit's offset from the entry.
    struct offsets_t {
        uint8_t exit;
        uint8_t entry;
    };
    static constexpr offsets_t turn_1[] = {{0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 1}, {3, 1}};
    static constexpr offsets_t turn_2[] = {{3, 2}, {2, 3}, {0, 3}, {1, 3}, {2, 1}, {3, 1}};
    static constexpr offsets_t turn_3[] = {{3, 2}, {3, 1}};
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    if ((n != 3 && n != 4) || route[route_entry] >= n || route[route_exit] >= n)
        return 0;
    // Three-node prefabs lack node 2 of the four-node layout.
    auto widen = [n](uint32_t node) { return n == 3 && node == 2 ? 3u : node; };
    const bool left_hand = item_flags & PREFAB_left_hand_traffic;
    // The tables are written for right-hand traffic. Left-hand traffic swaps offsets 1 and 3 and
    // keeps 0 and 2.
    auto mirror = [left_hand](uint32_t offset) { return left_hand && offset % 2 ? 4 - offset : offset; };
    const uint32_t entry = widen(route[route_entry]);
    // For entry 0 and exit 3 in right-hand traffic this is 3, so turn_3 yields the pairs (2, 3)
    // and (1, 3), the two other ways into the same exit.
    const uint32_t rel = mirror(wrap(int64_t(widen(route[route_exit])) - entry, 4));
    const offsets_t* table = rel == 1 ? turn_1 : rel == 2 ? turn_2 : rel == 3 ? turn_3 : nullptr;
    const uint32_t size = rel == 1 ? 6 : rel == 2 ? 6 : rel == 3 ? 2 : 0;
    uint32_t count = 0;
    for (uint32_t k = 0; table && k < size; ++k) {
        uint32_t from = (entry + mirror(table[k].entry)) % 4;
        uint32_t to = (entry + mirror(table[k].exit)) % 4;
        // Pairs touching the absent node are dropped and 3 is renamed back to 2. In right-hand
        // traffic, three-node entry 1 to exit 2 keeps three of six pairs: (2, 0), (0, 2) and (0,
        // 1).
        if (n == 3) {
            if (from == 2 || to == 2)
                continue;
            from = from == 3 ? 2 : from;
            to = to == 3 ? 2 : to;
        }
        out[count][0] = uint8_t(from);
        out[count][1] = uint8_t(to);
        ++count;
    }
    return count;
}

// Returns true while the vehicle has to stand. Lights come first, then a blocked exit, then the
// rules of the prefab type. It also moves the held bits on a roundabout, so it is not a pure
// query.
bool core_prefab_item_u::wait_test(const core_traffic_vehicle_t& vehicle)
{
    if (vehicle.traffic_light_index != -1) {
        const core_ctrl_u* owner = controller();
        const traffic_light_timer_u* timer = vehicle.traffic_light.get();
        if (!timer && owner)
            timer = owner->traffic_light_timer.get();
        if (timer) {
            // Two of the four light groups may go at once, the current phase and the one after it:
            // in phase 3 these are indices 3 and 0, and 1 and 2 wait.
            const int64_t phase = timer->phase % 4;
            if (vehicle.traffic_light_index != phase && vehicle.traffic_light_index != (phase + 1) % 4)
                return true;
        }
    }
    if (!vehicle_has_route(vehicle))
        return false;
    const route_t r = route_of(vehicle);
    const uint8_t turn = turn_kind(r.entry, r.exit);
    if (read(yield_record(r.lane_class, r.exit), 3) & turn)
        return true;
    const uint8_t* own = yield_record(r.lane_class, r.entry);
    const prefab_type_t type = prefab_type();

    if (type == prefab_crossroads) {
        // Only the vehicle that holds the approach's reservation is tested further. The index is
        // stored as a byte, so each comparison has to cast it the same way.
        if (!own || own[1] != uint8_t(vehicle.slot_index))
            return false;
        if (own[0] & entered_bit)
            return true;
        const bool main_entry = is_main_road_node(r.entry);
        const bool left_hand = item_flags & PREFAB_left_hand_traffic;
        uint8_t movements[6][2];
        const uint32_t count = conflicting_movements(vehicle.route, movements);
        for (uint32_t m = 0; m < count; ++m) {
            const uint32_t h = movements[m][0];
            const uint32_t l = movements[m][1];
            const uint8_t other_turn = turn_kind(h, l);
            const bool main_other = is_main_road_node(h);
            // With lights, approaches that are not opposite are already kept apart by phase, so
            // their reservations are ignored; vehicles still driving on the prefab are not.
            const bool side = vehicle.traffic_light_index != -1 && turn_kind(r.entry, h) != turn_straight;
            for (uint32_t i = 0; i < yield_classes; ++i) {
                // Two movements into the same exit only meet when they share a lane class; class 2
                // is checked regardless.
                if (i != 2 && i != r.lane_class && r.exit == l)
                    continue;
                if (read(yield_record(i, h), 0) & other_turn)
                    return true;
                if (side)
                    continue;
                // A main road vehicle does not yield to a side road reservation. The break ends
                // this movement, so its later classes are not read.
                if (main_entry && !main_other)
                    break;
                if (read(yield_record(i, h), 2) != other_turn)
                    continue;
                // A reserving vehicle whose own exit is blocked cannot set off, so waiting for it
                // would hold up both.
                if (read(yield_record(i, l), 3) & other_turn)
                    continue;
                if (main_other && !main_entry)
                    return true;
                // On roads of equal rank the numeric order of the turn kinds decides. Both
                // vehicles of a pair pick the same branch and the comparisons are strict, so at
                // most one of them yields to the other here, and equal turns yield to neither.
                if (left_hand && (other_turn == turn_next || turn == turn_next)) {
                    if (turn > other_turn)
                        return true;
                } else if (other_turn > turn) {
                    return true;
                }
            }
        }
        return false;
    }

    if (type == prefab_roundabout) {
        if (!is_on(vehicle, KIT_prefab))
            return false;
        if (r.driven == 0) {
            // Before entering, a vehicle waits until nobody is counted as still to pass this node.
            if (read(own, 2) > 0)
                return true;
            return r.lane_class != 1 && (read(own, 3) & (on_second_curve_bit | held_bit));
        }
        if (r.lane_class == 1)
            return false;
        if (r.to_drive == 2) {
            // About to leave, the vehicle would cut across the other lane classes, so it waits
            // while they count anyone at its exit. The held bit goes on the node just before the
            // exit: for exit 2 in right-hand traffic with four nodes, that is node 3.
            for (uint32_t i = 0; i < yield_classes; ++i)
                if (i != r.lane_class && read(yield_record(i, r.exit), 1) != 0) {
                    set_bits(yield_record(r.lane_class, turn_exit_node(r.exit, far_turn())), 3, held_bit);
                    return true;
                }
            return false;
        }
        if (r.to_drive > 2 && (r.driven == 2 || r.driven == 3)) {
            const uint32_t ahead = r.driven == 2 ? turn_exit_node(r.entry, near_turn()) : turn_exit_node(r.entry, turn_straight);
            const uint32_t here = r.driven == 2 ? r.entry : turn_exit_node(r.entry, near_turn());
            uint8_t* held = yield_record(r.lane_class, here);
            // The vehicle's earlier hold is dropped before looking ahead and set again only if the
            // next node is still occupied; otherwise the bit would outlast the halt that caused
            // it.
            clear_bits(held, 3, held_bit);
            if (read(yield_record(r.lane_class, ahead), 3) & (held_bit | near_third_curve_bit)) {
                set_bits(held, 3, held_bit);
                return true;
            }
            return false;
        }
        return false;
    }
    return false;
}

// Keeps the table in step with a vehicle's progress. The crossroads marks can be repeated without
// harm, but the roundabout counters are not idempotent: a second call with the same curve counts
// would count the vehicle twice.
void core_prefab_item_u::ai_announce_vehicle(core_traffic_vehicle_t* vehicle)
{
    if (!vehicle_has_route(*vehicle))
        return;
    const bool on_road = is_on(*vehicle, KIT_road);
    const bool on_prefab = is_on(*vehicle, KIT_prefab);
    if (on_road) {
        const node_item_u* next = vehicle->next_node.get();
        if (!next)
            return;
        const core_ctrl_u* owner = controller();
        const float top_speed = owner ? owner->get_traffic_speed_max() : 41.666f;
        float radius = announce_radius_min;
        // The reach grows linearly with speed, up to announce_radius_at_top_speed at top speed,
        // and does not fall below the minimum. A zero or non-finite top speed leaves the minimum,
        // which avoids a bad division.
        if (top_speed > 0.0f && std::isfinite(top_speed))
            radius = std::max(radius, vehicle->speed * announce_radius_at_top_speed / top_speed);
        const vec3_t to_node = next->position_metres() - vehicle->position;
        if (vec3_t::dot(to_node, to_node) > radius * radius)
            return;
    }
    const route_t r = route_of(*vehicle);
    const uint8_t turn = turn_kind(r.entry, r.exit);
    const uint8_t id = uint8_t(vehicle->slot_index);
    uint8_t* own = yield_record(r.lane_class, r.entry);
    const prefab_type_t type = prefab_type();

    if (type == prefab_crossroads) {
        if (vehicle->followed_vehicle != -1 || !own)
            return;
        if (on_road) {
            // First come, first served: another vehicle's reservation is left alone, while the
            // holder may refresh its turn.
            if (own[1] == no_reservation || own[1] == id) {
                own[1] = id;
                own[2] = turn;
            }
            return;
        }
        if (!on_prefab)
            return;
        // Once on the prefab the vehicle is covered by its turn bit, so the approach is freed for
        // the next in the queue.
        if (own[1] == id) {
            own[1] = no_reservation;
            own[2] = 0;
        }
        // A player's turn bit is only set here; ai_release_vehicle takes it back.
        if (is_player(*vehicle)) {
            own[0] |= turn;
            return;
        }
        if (vehicle->distance == 0.0f) {
            if (r.driven < 2 && r.to_drive > 0)
                own[0] |= entered_bit;
            else
                own[0] &= uint8_t(~entered_bit);
        }
        if (r.to_drive <= 1)
            own[0] &= uint8_t(~turn);
        else
            own[0] |= turn;
        return;
    }

    if (type != prefab_roundabout || !on_prefab)
        return;
    if (r.driven == 1)
        set_bits(own, 3, on_second_curve_bit);
    else if (r.driven == 2)
        clear_bits(own, 3, on_second_curve_bit);
    // The near turn leaves before it crosses anyone's way: it counts
    // nowhere.
    if (turn == near_turn()) {
        if (r.driven == 2)
            set_bits(own, 3, near_third_curve_bit);
        // This comes after the set above, so a route whose third curve is also its last does not
        // leave the bit behind.
        if (r.to_drive == 1)
            clear_bits(own, 3, held_bit | near_third_curve_bit);
        return;
    }
    const uint32_t near_node = turn_exit_node(r.entry, near_turn());
    // Class 1 routes count in byte 2 of all three classes but in byte 1 of classes 0 and 2 only.
    // Each increment here needs its matching decrement below or in ai_release_vehicle.
    if (r.driven == 1)
        for (uint32_t i = classes_of(r.lane_class).first; i <= classes_of(r.lane_class).last; ++i) {
            add(yield_record(i, near_node), 2, 1);
            if (i != 1)
                add(yield_record(i, near_node), 1, 1);
        }
    if (r.driven == 3) {
        clear_bits(own, 3, held_bit | near_third_curve_bit);
        for (uint32_t i = classes_of(r.lane_class).first; i <= classes_of(r.lane_class).last; ++i) {
            if (i != 1)
                add(yield_record(i, near_node), 1, -1);
            // A far turn passes one more entry, so its count moves on a node. Right-hand, four
            // nodes, entry 0 to exit 1: node 3 is counted on the second curve, the count shifts to
            // node 2 on the fourth, and the last step removes it there.
            if (turn == far_turn()) {
                add(yield_record(i, near_node), 2, -1);
                add(yield_record(i, turn_exit_node(r.entry, turn_straight)), 2, 1);
            }
        }
    }
    if (r.to_drive == 1)
        release_roundabout_exit(*vehicle);
}

// Takes back the last byte 2 count, at the node just before the exit. Both a normal exit and a
// removal on the circle end here, and it must run once per vehicle.
void core_prefab_item_u::release_roundabout_exit(const core_traffic_vehicle_t& vehicle)
{
    const route_t r = route_of(vehicle);
    const uint8_t turn = turn_kind(r.entry, r.exit);
    const uint32_t last = turn_exit_node(r.entry, turn == far_turn() ? turn_straight : near_turn());
    for (uint32_t i = classes_of(r.lane_class).first; i <= classes_of(r.lane_class).last; ++i)
        add(yield_record(i, last), 2, -1);
    if (r.lane_class != 1)
        clear_bits(yield_record(r.lane_class, last), 3, held_bit);
}

// Undoes what the vehicle still has in the table, judged by how far it got, so its route must
// still be the one it was announced with.
void core_prefab_item_u::ai_release_vehicle(core_traffic_vehicle_t* vehicle)
{
    const route_t r = route_of(*vehicle);
    const uint8_t turn = turn_kind(r.entry, r.exit);
    const uint8_t id = uint8_t(vehicle->slot_index);
    uint8_t* own = yield_record(r.lane_class, r.entry);
    const bool on_prefab = is_on(*vehicle, KIT_prefab);
    const prefab_type_t type = prefab_type();

    if (type == prefab_crossroads) {
        const bool player = is_player(*vehicle);
        if (read(own, 1) == id) {
            own[1] = no_reservation;
            own[2] = 0;
        } else if (on_prefab) {
            clear_bits(own, 0, uint8_t(turn | entered_bit));
        } else if (player) {
            // The traffic releases the player after moving it to its new
            // item: its turn bit goes wherever the player is now.
            clear_bits(own, 0, turn);
        }
        // Only a standing vehicle can have left a blocked mark. It is erased where
        // ai_update_blocking would have put it, or the exit would stay blocked with nobody there
        // to clear it.
        if (player || vehicle->speed != 0.0f)
            return;
        if (on_prefab) {
            write(yield_record(r.lane_class, r.exit), 3, 0);
        } else if (is_on(*vehicle, KIT_road)) {
            const int32_t node = node_index_of(vehicle->previous_node.get());
            if (node >= 0)
                write(yield_record(lane_class(vehicle->lane, vehicle->current_item.get()), uint32_t(node)), 3, 0);
        }
        return;
    }

    if (type != prefab_roundabout)
        return;
    if (r.driven == 1)
        clear_bits(own, 3, on_second_curve_bit);
    if (turn == near_turn()) {
        if (r.lane_class != 1 && r.to_drive == 2)
            clear_bits(own, 3, held_bit | near_third_curve_bit);
        return;
    }
    // The counts made on the second curve are still at the near node until the fourth, so both
    // bytes are taken back there.
    if (r.driven == 1 || r.driven == 2) {
        clear_bits(own, 3, held_bit);
        const uint32_t near_node = turn_exit_node(r.entry, near_turn());
        for (uint32_t i = classes_of(r.lane_class).first; i <= classes_of(r.lane_class).last; ++i) {
            add(yield_record(i, near_node), 2, -1);
            if (i != 1)
                add(yield_record(i, near_node), 1, -1);
        }
    }
    // By now byte 1 has been given back and only the byte 2 count remains. With one curve to drive
    // that is gone too, so releasing again would wrap a zero counter to 255.
    if (r.driven >= 3 && r.to_drive >= 2)
        release_roundabout_exit(*vehicle);
}

void core_prefab_item_u::ai_update_blocking(core_traffic_vehicle_t* vehicle)
{
    const prefab_type_t type = prefab_type();
    if (type != prefab_crossroads && type != prefab_roundabout)
        return;
    // Only an exact zero speed counts as standing; any movement writes 0 and lifts the mark.
    const uint8_t mark = vehicle->speed == 0.0f ? blocked_mask : 0;
    const route_t r = route_of(*vehicle);
    if (is_on(*vehicle, KIT_prefab)) {
        write(yield_record(r.lane_class, r.exit), 3, mark);
        return;
    }
    const node_item_u* previous = vehicle->previous_node.get();
    if (!previous || !is_on(*vehicle, KIT_road))
        return;
    const vec3_t from = vehicle->frame_start_position - previous->position_metres();
    // A vehicle that has left still blocks the exit while its frame start position is within reach
    // of the node behind it. Farther away nothing is written, so it cannot wipe a mark set by a
    // vehicle nearer the prefab.
    if (vec3_t::dot(from, from) > blocking_reach * blocking_reach)
        return;
    const int32_t node = node_index_of(previous);
    // The lane class comes from the lane on the road, not from the route.
    if (node >= 0)
        write(yield_record(lane_class(vehicle->lane, vehicle->current_item.get()), uint32_t(node)), 3, mark);
}

}  // namespace zarel
