/*
 * Implements the map items that hang on a single node: their records, bounds, editor outlines and,
 * for two kinds, their registration with the controller. The base class does the shared work of
 * linking the node and of deriving an oriented rectangle from its position and direction, and the
 * concrete classes pass in their sizes. Saving and loading must run through the fields in the same
 * order. For the registering kinds, prepare adds the area and sets IRF_registered, and leave_view
 * removes it and clears the flag, so that the area can be added again later.
 */
#include "gamesup/management/item/area_items.h"

#include <cmath>
#include <memory>
#include <string>

#include "gamesup/hookup/area_markers.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/debug_lines_fixed.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/world/place_defs.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(node_area_item_u, "node_area_item")
ZL_UNIT_ATTRIBUTES(city_item_u, "city_item")
ZL_UNIT_ATTRIBUTES(no_weather_item_u, "no_weather_item")
ZL_UNIT_ATTRIBUTES(shadow_map_item_u, "shadow_map_item")
ZL_UNIT_ATTRIBUTES(map_overlay_item_u, "map_overlay_item")

namespace {

constexpr const char* shadow_map_prefix = "shadow_map";
// The oriented areas reach this far above and below their node.
constexpr float area_vertical_reach = 100.0f;

// The token a record stores for a definition: its name's last part, 0 for
// none.
uint64_t definition_token(const unit_t* definition)
{
    // A missing or nameless definition gives 0, which city_item_u::load reads back as no city.
    if (!definition || definition->is_nameless())
        return 0;
    return definition->get_name_token().value & ~token_t::flag_bit;
}

// The other item when it is of the same class, else null.
template <typename T>
const T* same_kind(const kdop_item_u* other)
{
    // The descriptor is matched before the static_cast, which checks nothing by itself. The
    // copy_properties methods leave the item unchanged when this gives null.
    return other && other->get_descriptor() == &T::descriptor ? static_cast<const T*>(other) : nullptr;
}

void draw_closed_outline(const vec3_t (&corners)[4], uint32_t colour)
{
    // The line drawing takes coordinates in 1/256 m, so 1.5 m becomes 384.
    int32_t fixed[4][3];
    for (int i = 0; i < 4; ++i) {
        fixed[i][0] = metres_to_fixed(corners[i].x);
        fixed[i][1] = metres_to_fixed(corners[i].y);
        fixed[i][2] = metres_to_fixed(corners[i].z);
    }
    // The remainder joins the last corner back to the first, which closes the outline. The corners
    // therefore have to come in order round the shape.
    for (int i = 0; i < 4; ++i)
        draw_line_fixed(fixed[(i + 1) % 4], fixed[i], colour, nullptr);
}

}  // namespace

// --- the shared node -------------------------------------------------------

node_item_u* node_area_item_u::get_node(uint32_t) const { return node.get(); }

void node_area_item_u::set_node(uint32_t, node_item_u* value) { node.assign(value); }

void node_area_item_u::attach_nodes(node_item_u* start, node_item_u*)
{
    // Without a start node the item keeps the node it has.
    if (!start)
        return;
    node.assign(start);
    start->flags |= 1;
    start->forward_item.assign(this);
}

bool node_area_item_u::load_node(file_t* file, map_read_context_t& context)
{
    uint32_t stored = 0;
    if (!context.read_u32(file, stored))
        return false;
    // The old link goes before the index is judged, so a record with no node or a bad index does
    // not leave the item on its former node. A failed read returns earlier and leaves the link
    // alone.
    node.reset();
    // The index is read as unsigned, so 0xFFFFFFFF counts as -1 here and means no node, which is a
    // successful load.
    if (int32_t(stored) < 0)
        return true;
    node_item_u* found = nullptr;
    return context.node_from_record(stored, found) && context.link(node, found);
}

bool node_area_item_u::area_corners(float width, float height, vec3_t corners[4]) const
{
    if (!node)
        return false;
    const vec3_t p = node->position_metres();
    const vec3_t d = node->direction;
    // S is D turned by a right angle in the ground plane: their x and z products, d.x * d.z and
    // -d.z * d.x, cancel. A direction of (0, 0, 1) gives S = (1, 0, 0).
    const vec3_t s{d.z, d.y, -d.x};
    // One sign changes from each pair to the next, so neighbouring corners share an edge as
    // draw_closed_outline needs. With D = (0, 0, 1), width 2 and height 5, the corners lie at (2,
    // 5), (-2, 5), (-2, -5) and (2, -5) in x and z from the node.
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        const float along = signs[i][0] * height;
        const float across = signs[i][1] * width;
        corners[i] = {p.x + along * d.x + across * s.x, p.y, p.z + along * d.z + across * s.z};
    }
    return true;
}

void node_area_item_u::oriented_bounds(float width, float height)
{
    // The reset comes before the node test, so an item that has lost its node does not keep its
    // old bounds.
    kdop_bounds_t::reset(bounds);
    if (!node)
        return;
    const vec3_t p = node->position_metres();
    const vec3_t d = node->direction;
    const vec3_t s{d.z, d.y, -d.x};
    // Two signs along, two across and two lifts make the eight points. Their order does not matter
    // here, unlike in area_corners, because they are gathered into bounds and not joined by lines.
    for (float along : {height, -height})
        for (float across : {width, -width}) {
            const vec3_t corner = p + d * along + s * across;
            for (float lift : {area_vertical_reach, -area_vertical_reach})
                kdop_bounds_t::add_point(bounds, {corner.x, corner.y + lift, corner.z});
        }
}

void node_area_item_u::draw_outline(float width, float height, uint32_t colour) const
{
    vec3_t corners[4];
    if (area_corners(width, height, corners))
        draw_closed_outline(corners, colour);
}

void node_area_item_u::rotate_node(const vec3_t& angles_degrees)
{
    if (!node)
        return;
    // The direction is turned into angles, the first one is changed and the result is turned back,
    // so the y and z of the given angles have no effect. The change is made to the node itself,
    // not to a copy held by the item.
    vec3_t angles = direction_to_euler_degrees(node->direction);
    angles.x += angles_degrees.x;
    node->direction = euler_degrees_to_direction(angles);
}

int32_t node_area_item_u::open_dialog(bool defaults)
{
    if (defaults)
        return 0;
    return edit_properties_in_editor(*this, false);
}

// --- city ----------------------------------------------------------------

void city_item_u::destroy_attributes()
{
    // The links are released first, then the class's own table, and the base class comes last.
    city.reset();
    node.reset();
    destroy_unit_table(&descriptor, this);
    node_area_item_u::destroy_attributes();
}

unit_base_t* city_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool city_item_u::save(file_t* file, const map_write_context_t& context)
{
    // The kind goes out ahead of the header, while load starts with the header.
    bool ok = file_write_u32(file, KIT_city);
    // Each call stands to the left of "&& ok", so the later fields are still written after a
    // failure and the result stays false.
    ok = save_header(file) && ok;
    ok = file_write_u64(file, definition_token(city.get())) && ok;
    ok = file_write_f32(file, width) && ok;
    ok = file_write_f32(file, height) && ok;
    ok = file_write_u32(file, context.node_index(node.get())) && ok;
    return ok;
}

// A city that cannot be found leaves the link empty (logged); the city found
// counts the item among its items.
bool city_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    uint64_t token = 0;
    ok = file_read_u64(file, token) && ok;
    city.reset();
    // An unknown or dead city is no failure: the link stays empty and the load goes on with the
    // sizes.
    if (token != 0) {
        city_data_u* found = find_definition_by_token<city_data_u>(token_t{token}, city_prefix, "city", "city item");
        if (found && found->is_live()) {
            // The returns in this block leave before the sizes and the node index have been read,
            // so the stream then stands in the middle of the record.
            if (!context.link(city, found) || !context.link_allowed(this))
                return false;
            // The list grows by one and the item takes the new last place: with 3 references, the
            // count becomes 4 and the item goes to index 3.
            const uint32_t n = found->references.count();
            if (!found->references.set_count(n + 1))
                return false;
            found->references[n].assign(this);
        }
    }
    ok = file_read_f32(file, width) && ok;
    ok = file_read_f32(file, height) && ok;
    // load_node is called before ok is tested, so the node index is taken from the stream even
    // when an earlier read failed.
    return load_node(file, context) && ok;
}

int32_t city_item_u::edit_properties(bool defaults) { return open_dialog(defaults); }

void city_item_u::update_bounds(bool)
{
    kdop_bounds_t::reset(bounds);
    if (!node)
        return;
    const vec3_t p = node->position_metres();
    // Here width and height are full sizes and the box ignores the node's direction. A width of
    // 100 at x = 200 reaches from 150 to 250.
    bounds = kdop_bounds_t::of_box({p.x - width / 2, p.y - vertical_reach, p.z - height / 2},
                                   {p.x + width / 2, p.y + vertical_reach, p.z + height / 2});
}

// Views carry no origin of their own yet: the outline is drawn in map
// coordinates.
void city_item_u::draw_editor(r_draw_context_t*)
{
    if (!node)
        return;
    const vec3_t p = node->position_metres();
    // The same rectangle as in update_bounds, at the node's height, with the corners in order
    // round it.
    const vec3_t corners[4] = {{p.x - width / 2, p.y, p.z - height / 2},
                               {p.x + width / 2, p.y, p.z - height / 2},
                               {p.x + width / 2, p.y, p.z + height / 2},
                               {p.x - width / 2, p.y, p.z + height / 2}};
    draw_closed_outline(corners, outline_colour);
}

void city_item_u::copy_properties(const kdop_item_u* other)
{
    const city_item_u* source = same_kind<city_item_u>(other);
    if (!source)
        return;
    // The node is not copied, so the item takes over the other city's properties but stays where
    // it is.
    city.assign(source->city.get());
    width = source->width;
    height = source->height;
    item_flags = source->item_flags;
}

// --- no weather ------------------------------------------------------------

void no_weather_item_u::destroy_attributes()
{
    // This has to come before the node is released: leave_view returns at once without a live
    // node, and the area would stay with the controller.
    leave_view();
    node.reset();
    destroy_unit_table(&descriptor, this);
    node_area_item_u::destroy_attributes();
}

unit_base_t* no_weather_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool no_weather_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_no_weather);
    ok = save_header(file) && ok;
    ok = file_write_f32(file, width) && ok;
    ok = file_write_f32(file, height) && ok;
    ok = file_write_u32(file, context.node_index(node.get())) && ok;
    return ok;
}

bool no_weather_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    ok = file_read_f32(file, width) && ok;
    ok = file_read_f32(file, height) && ok;
    return load_node(file, context) && ok;
}

int32_t no_weather_item_u::edit_properties(bool defaults) { return open_dialog(defaults); }

void no_weather_item_u::rotate(const vec3_t& angles_degrees, node_item_u*) { rotate_node(angles_degrees); }

// The sizes are passed as half sizes, unlike those of a city: with a level unit direction, the
// default of 100 gives an area 200 m long and 200 m wide.
void no_weather_item_u::update_bounds(bool) { oriented_bounds(width, height); }

void no_weather_item_u::draw_editor(r_draw_context_t*) { draw_outline(width, height, outline_colour); }

void no_weather_item_u::prepare(bool)
{
    if (runtime_flags & IRF_registered)
        return;
    core_ctrl_u* owner = controller();
    // The flag is still clear on this return, so a later call tries again once there is a node and
    // a controller.
    if (!owner || !node)
        return;
    owner->add_no_weather_area(this, node->position_metres(), node->direction, width, height);
    runtime_flags |= IRF_registered;
}

void no_weather_item_u::leave_view()
{
    // Without a live node nothing is removed and the flag keeps its value.
    if (!node || !node->is_live())
        return;
    if (core_ctrl_u* owner = controller())
        owner->remove_no_weather_area(this);
    runtime_flags &= ~IRF_registered;
}

void no_weather_item_u::copy_properties(const kdop_item_u* other)
{
    const no_weather_item_u* source = same_kind<no_weather_item_u>(other);
    if (!source)
        return;
    // The node and the runtime flags stay the item's own, so copying does not change whether it
    // counts as registered.
    width = source->width;
    height = source->height;
    item_flags = source->item_flags;
}

// --- shadow area -------------------------------------------------------------

void shadow_map_item_u::destroy_attributes()
{
    // The removal is done for an item with a node, so it must come before the node is reset.
    if (node)
        if (core_ctrl_u* owner = controller())
            owner->remove_shadow_area(this);
    runtime_flags &= ~IRF_registered;
    node.reset();
    destroy_unit_table(&descriptor, this);
    node_area_item_u::destroy_attributes();
}

unit_base_t* shadow_map_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool shadow_map_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_shadow_map);
    ok = save_header(file) && ok;
    ok = file_write_u64(file, shadow_map.value) && ok;
    ok = file_write_u32(file, context.node_index(node.get())) && ok;
    return ok;
}

// The token is kept as it is: the template is looked up when it is needed.
bool shadow_map_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    ok = file_read_u64(file, shadow_map.value) && ok;
    return load_node(file, context) && ok;
}

const shadow_map_u* shadow_map_item_u::find_template(bool quiet) const
{
    const unit_t* unit = nullptr;
    // The quiet path builds the full name itself, such as "shadow_map.abc" for a token whose text
    // is "abc", and looks that up. The other path hands the token and the prefix to the lookup.
    if (quiet) {
        char text[token_t::text_capacity];
        token_t::to_string(shadow_map, text);
        unit = find_unit_by_name((std::string(shadow_map_prefix) + "." + text).c_str());
    } else {
        unit = find_unit_by_prefixed_token(shadow_map, shadow_map_prefix);
    }
    // A dynamic_cast of null gives null, so the one test below covers a unit that was not found
    // and one of another class.
    const shadow_map_u* found = dynamic_cast<const shadow_map_u*>(unit);
    if (!found || !found->is_live()) {
        if (!quiet)
            log_error("Failed to get shadow map template unit");
        return nullptr;
    }
    return found;
}

int32_t shadow_map_item_u::edit_properties(bool defaults) { return open_dialog(defaults); }

void shadow_map_item_u::rotate(const vec3_t& angles_degrees, node_item_u*) { rotate_node(angles_degrees); }

void shadow_map_item_u::update_bounds(bool)
{
    const shadow_map_u* found = find_template();
    // The template holds full sizes and oriented_bounds takes half ones: a size_x of 40 reaches 20
    // m to each side. Without a template the area is 20 m square.
    oriented_bounds(found ? found->size_x / 2 : fallback_half_size, found ? found->size_y / 2 : fallback_half_size);
}

void shadow_map_item_u::draw_editor(r_draw_context_t*)
{
    if (!node)
        return;
    const shadow_map_u* found = find_template(true);
    draw_outline(found ? found->size_x / 2 : fallback_half_size, found ? found->size_y / 2 : fallback_half_size,
                 outline_colour);
}

void shadow_map_item_u::prepare(bool)
{
    if (runtime_flags & IRF_registered)
        return;
    core_ctrl_u* owner = controller();
    if (!owner || !node)
        return;
    // A missing template is logged and leaves the flag clear, so each later call looks it up again
    // until it is there.
    const shadow_map_u* found = find_template();
    if (!found)
        return;
    owner->add_shadow_area(this, node->position_metres(), node->direction, found->size_x / 2, found->size_y / 2,
                           found->inside_day_value, found->inside_night_value);
    runtime_flags |= IRF_registered;
}

void shadow_map_item_u::leave_view()
{
    // Unlike the no-weather area, this one is removed without a look at the node.
    if (core_ctrl_u* owner = controller())
        owner->remove_shadow_area(this);
    runtime_flags &= ~IRF_registered;
}

void shadow_map_item_u::copy_properties(const kdop_item_u* other)
{
    const shadow_map_item_u* source = same_kind<shadow_map_item_u>(other);
    if (!source)
        return;
    // The bounds still have the old template's size after this, until update_bounds runs.
    shadow_map = source->shadow_map;
    item_flags = source->item_flags;
}

// --- map overlay -------------------------------------------------------------

void map_overlay_item_u::destroy_attributes()
{
    node.reset();
    destroy_unit_table(&descriptor, this);
    node_area_item_u::destroy_attributes();
}

unit_base_t* map_overlay_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool map_overlay_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_map_overlay);
    ok = save_header(file) && ok;
    ok = file_write_u64(file, label.value) && ok;
    ok = file_write_u32(file, context.node_index(node.get())) && ok;
    return ok;
}

bool map_overlay_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    ok = file_read_u64(file, label.value) && ok;
    return load_node(file, context) && ok;
}

// Goes past open_dialog, which would answer 0 for the defaults flag without opening anything.
int32_t map_overlay_item_u::edit_properties(bool defaults) { return edit_properties_in_editor(*this, defaults); }

void map_overlay_item_u::update_bounds(bool)
{
    kdop_bounds_t::reset(bounds);
    if (!node)
        return;
    // A single point has no extent, so the widening gives the label its whole box, 30 m along each
    // axis.
    kdop_bounds_t::add_point(bounds, node->position_metres());
    kdop_bounds_t::widen(bounds, bounds_reach);
}

void map_overlay_item_u::copy_properties(const kdop_item_u* other)
{
    // Just the label is taken over; the item flags stay, unlike in the other kinds.
    if (const map_overlay_item_u* source = same_kind<map_overlay_item_u>(other))
        label = source->label;
}

}  // namespace zarel
