/*
 * Gives the item classes their common ground: neutral answers for optional operations, the 45-byte
 * record header, and the way between definition units and the tokens that records store. It also
 * ties an item to its two end nodes and measures the curve between them. A header is decoded from
 * bytes the context has at hand or else read from the file, and both routes clamp the view class.
 * Connecting nodes settles directions first, then links, and measures last, because the length
 * depends on the start node's final direction.
 */
#include "gamesup/management/item/kdop_item.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(kdop_item_u, "kdop_item")

namespace {

constexpr const char* item_source = "management/item/kdop_item";
// Nodes count their own serials (node_item.cpp).
uint32_t next_item_serial = 0;

struct kind_name_t {
    uint32_t kind;
    const char* name;
};
constexpr kind_name_t kind_names[] = {
    {KIT_buildings, "Buildings"},
    {KIT_road, "Road"},
    {KIT_prefab, "Prefab"},
    {KIT_model, "Model"},
    {KIT_services, "Services"},
    {KIT_cut_plane, "Cut plane"},
    {KIT_mover, "Mover"},
    {KIT_shadow_map, "Shadow area"},
    {KIT_no_weather, "No weather area"},
    {KIT_city, "City"},
    {KIT_hinge, "Hinge"},
    {KIT_parking, "Parking"},
    {KIT_animated_model, "Animated Model"},
    {KIT_map_overlay, "Map Overlay"},
    {KIT_mission_point, "Mission Point"},
    {KIT_sound, "Sound"},
};

// Roads and buildings are the kinds at or below 2; a node held by anything
// else keeps its own direction.
bool holds_higher_kind(const link_ptr_t<kdop_item_u>& link)
{
    // An empty link holds nothing, so a node with no items, or only roads and buildings, is free
    // to turn.
    const kdop_item_u* item = link.get();
    return item && item->get_type() > KIT_road;
}

bool node_holds_higher_kind(const node_item_u* node)
{
    return holds_higher_kind(node->backward_item) || holds_higher_kind(node->forward_item);
}

vec3_t normalised(vec3_t v)
{
    vec3_t::normalize(v);
    return v;
}

// 300 chords from the start; t grows by the float 1/300 each step, as the
// lengths stored in maps were measured.
float curve_chord_sum(const vec3_t& start, const vec3_t& end, const vec3_t& handle)
{
    const float step = 1.0f / 300.0f;
    float t = 0.0f;
    float sum = 0.0f;
    vec3_t previous = start;
    for (int i = 0; i < 300; ++i) {
        t += step;
        vec3_t point;
        vec3_t tangent;
        // The same handle is passed for both ends, so the end node's own direction has no part in
        // the curve's shape.
        bezier_point_and_tangent(start, handle, end, handle, t, point, tangent);
        sum += vec3_t::length(point - previous);
        previous = point;
    }
    return sum;
}

}  // namespace

const char* kdop_item_type_name(uint32_t kind)
{
    for (const kind_name_t& entry : kind_names)
        if (entry.kind == kind)
            return entry.name;
    return nullptr;
}

kdop_item_u::kdop_item_u() : serial(next_item_serial++) {}

bool kdop_item_u::save(file_t* file, const map_write_context_t&) { return save_header(file); }
bool kdop_item_u::load(file_t* file, map_read_context_t& context) { return load_header(file, context); }

uint32_t kdop_item_u::get_view_class() const
{
    const uint32_t stored = stored_view_class();
    // Stored 0 is caught first, since 0 - 1 would wrap to the largest unsigned value.
    return stored ? stored - 1 : 0;
}

void kdop_item_u::set_node(uint32_t, node_item_u*) {}
segment_t* kdop_item_u::get_segment() const { return nullptr; }
void kdop_item_u::draw_preview(r_draw_context_t*) {}
void kdop_item_u::step_definition(bool) {}
int32_t kdop_item_u::edit_properties(bool) { return 0; }
void kdop_item_u::rotate(const vec3_t&, node_item_u*) {}
void kdop_item_u::update_bounds(bool) {}
void kdop_item_u::draw_editor(r_draw_context_t*) {}
void kdop_item_u::set_near(bool, node_item_u*) {}
void kdop_item_u::refresh_attachments(uint32_t) {}
void kdop_item_u::update() {}
void kdop_item_u::prepare(bool) {}
void kdop_item_u::build_segment_data(segment_t*) {}
void kdop_item_u::build_collision() {}
void kdop_item_u::leave_view() {}
void kdop_item_u::draw(r_draw_context_t*) {}
void kdop_item_u::on_segment_shown(bool) {}
bool kdop_item_u::segment_ready() const { return true; }
void kdop_item_u::copy_properties(const kdop_item_u*) {}
void kdop_item_u::init_after_load(map_read_context_t&) {}

// The report names the operation through its function name.
#define ZL_ITEM_PURE_VIRTUAL() ZL_FATAL_AT(item_source, "Pure virtual method!")
void kdop_item_u::ai_advance_vehicle(core_traffic_vehicle_t*, float) { ZL_ITEM_PURE_VIRTUAL(); }
void kdop_item_u::ai_precache_vehicle(core_traffic_vehicle_t*) { ZL_ITEM_PURE_VIRTUAL(); }
void kdop_item_u::ai_fill_vehicle_offsets(core_traffic_vehicle_t*) { ZL_ITEM_PURE_VIRTUAL(); }
void kdop_item_u::ai_update_next_curves(core_traffic_vehicle_t*) { ZL_ITEM_PURE_VIRTUAL(); }
#undef ZL_ITEM_PURE_VIRTUAL
void kdop_item_u::ai_change_lane(core_traffic_vehicle_t*, int32_t) {}
void kdop_item_u::ai_announce_vehicle(core_traffic_vehicle_t*) {}
void kdop_item_u::ai_release_vehicle(core_traffic_vehicle_t*) {}
void kdop_item_u::ai_update_blocking(core_traffic_vehicle_t*) {}

void kdop_item_u::set_daylight(bool) {}

bool kdop_item_u::save_header(file_t* file) const
{
    const uint8_t view_class = uint8_t(stored_view_class());
    return file_write_bounds(file, bounds) && file_write_u32(file, item_flags) && file->write(&view_class, 1);
}

bool kdop_item_u::load_header(file_t* file)
{
    // All ten in one read when they are there; else float by float: the one
    // that cannot be read keeps its value, and the rest are not tried.
    float* fields[10];
    // The slots follow the file's order: 0 to 4 are the minima, 5 to 9 the maxima.
    for (int i = 0; i < 5; ++i) {
        fields[i] = &bounds.minima[i];
        fields[i + 5] = &bounds.maxima[i];
    }
    bool ok = true;
    uint32_t run[10];
    if (file_read_u32_run(file, run, 10)) {
        for (int i = 0; i < 10; ++i)
            std::memcpy(fields[i], &run[i], sizeof run[i]);
    } else {
        // Starts again from the first float, so it relies on the failed run read having left the
        // file position where it was.
        for (float* field : fields) {
            uint32_t bits;
            if (!file_read_u32(file, bits)) {
                ok = false;
                break;
            }
            std::memcpy(field, &bits, sizeof bits);
        }
    }
    // The read stands before "&& ok" so that it is tried even after a bound failed; with the
    // operands swapped it would be skipped.
    ok = file_read_u32(file, item_flags) && ok;
    // Seeded with the present value, so a failed read writes the same class back, at most clamped.
    uint8_t view_class = uint8_t(stored_view_class());
    ok = file->read(&view_class, 1) && ok;
    set_stored_view_class(std::min<uint32_t>(view_class, max_view_class));
    return ok;
}

bool kdop_item_u::load_header(file_t* file, map_read_context_t& context)
{
    // Null means the context cannot supply the whole header, and the file is read instead.
    const uint8_t* header = context.take(file, header_size);
    if (!header)
        return load_header(file);
    // Each float takes 4 bytes: the minima fill 0 to 19 and the maxima 20 to 39, so maxima[2] is
    // read at 20 + 8 = 28. The flags follow at 40 and the view class at 44, the last of the 45
    // bytes.
    for (int i = 0; i < 5; ++i) {
        bounds.minima[i] = decode_f32(header + 4 * i);
        bounds.maxima[i] = decode_f32(header + 20 + 4 * i);
    }
    item_flags = decode_u32(header + 40);
    set_stored_view_class(std::min<uint32_t>(header[44], max_view_class));
    return true;
}

unit_t* find_unit_by_prefixed_token(token_t token, const char* prefix)
{
    // The flag bit is masked out, so a token with nothing else set counts as empty and logs no
    // error.
    if ((token.value & ~token_t::flag_bit) == 0)
        return nullptr;
    char text[token_t::text_capacity];
    token_t::to_string(token, text);
    const std::string name = std::string(prefix) + "." + text;
    unit_t* unit = find_unit_by_name(name.c_str());
    if (!unit)
        log_error("Unable to find unit: %s", name.c_str());
    return unit;
}

void log_not_a_definition(const unit_t& unit, const char* kind, const char* owner)
{
    string_dyn_t name;
    unit.get_name(name);
    log_error("[map] The unit '%s' is no %s definition: the %s has none.", name.c_str(), kind, owner);
}

token_t definition_record_token(const unit_t* definition, const char* prefix, const char* kind, const char* owner)
{
    string_dyn_t name;
    if (!definition || definition->is_nameless() || !definition->get_name(name))
        return token_t{};
    const token_t token = definition->get_name_token();
    char text[token_t::text_capacity];
    token_t::to_string(token, text);
    // Rebuilds the name the way find_unit_by_prefixed_token will at load. The comparison fails for
    // a wrong prefix, and also for a last part that does not come back unchanged from the token.
    if (std::string(name.c_str()) != std::string(prefix) + "." + text) {
        log_error("[map] The %s definition '%s' is not named under \"%s.\": the %s is saved without it.", kind,
                  name.c_str(), prefix, owner);
        return token_t{};
    }
    return token;
}

float connect_nodes(node_item_u* start, kdop_item_u* item, node_item_u* end)
{
    start->flags |= 1;
    const vec3_t d = normalised(end->position_metres() - start->position_metres());
    // Both directions are settled while the links still show the earlier items. Were a new item of
    // a kind above 2 entered first, it would count as holding the nodes and neither would turn.
    // The sum of two unit vectors gives the halfway direction: (1, 0, 0) with d = (0, 0, 1)
    // becomes about (0.71, 0, 0.71).
    if (!node_holds_higher_kind(start))
        start->direction = normalised(start->direction + d);
    if (!node_holds_higher_kind(end))
        end->direction = normalised(end->direction + d);

    // The new item needs the start's forward slot. A higher kind already there, such as a prefab,
    // moves to the backward slot, and the direction is negated because that item now lies behind
    // the node. The end node mirrors this with its backward slot. Both moves must come before the
    // assignment that overwrites the slot.
    if (holds_higher_kind(start->forward_item)) {
        start->backward_item.assign(start->forward_item);
        start->direction = -start->direction;
    }
    start->forward_item.assign(item);
    if (holds_higher_kind(end->backward_item)) {
        end->forward_item.assign(end->backward_item);
        end->direction = -end->direction;
    }
    end->backward_item.assign(item);
    // Measured only now, because the start's direction may have been blended or negated above.
    return curve_length(start, end);
}

float curve_length(const node_item_u* a, const node_item_u* b)
{
    if (!a || !b) {
        log_error("One of the node pointers is NULL !");
        return 3.0f;
    }
    const vec3_t start = a->position_metres();
    const vec3_t end = b->position_metres();
    float length = 3.0f;
    // The handle's size depends on the length being sought, so each pass takes a third of the
    // previous result. With a unit direction the first handle is 3 / 3 = 1 long; if that pass
    // measures 30, the next handle is 10 long. The count is fixed at four, with no test for
    // convergence, so changing it would change the lengths returned.
    for (int i = 0; i < 4; ++i) {
        const vec3_t handle = a->direction * (length * (1.0f / 3.0f));
        length = curve_chord_sum(start, end, handle);
    }
    return length;
}

}  // namespace zarel
