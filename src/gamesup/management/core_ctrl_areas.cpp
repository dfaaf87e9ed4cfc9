// The controller's registers of map areas: the items updated every frame,
// the shadow and no-weather areas, the water levels and the queued
// collision areas.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/kdop_tree.h"
#include "gamesup/management/kdop_visitors.h"
#include "gamesup/segment/surface_transition.h"
#include "system/log.h"

namespace zarel {

namespace {

// Keeps the per-frame item list, two lists of flat rectangular areas and the counted water levels,
// and walks the item tree to build collision. Area records carry the item that added them, so that
// item is the key for taking them out again. Point queries scan the areas in the order they were
// added and share one inside test. Water levels are matched by height within a tolerance, and each
// acquire is to be paired with a release of the same level.
constexpr const char* water_texture_prefix = "/procedural/precise_water";

// Whether the point lies inside a rectangle of the half sizes, turned by the
// direction about the vertical, and not above the area.
bool inside_area(const vec3_t& position, const vec3_t& direction, float half_x, float half_z, const vec3_t& point)
{
    if (position.y < point.y)
        return false;
    // The point's offset is turned into the area's own axes, across and along the direction. With
    // direction (0, 0, 1) and half sizes 5 and 10, an offset of dx 4 and dz -8 gives 4 and -8, so
    // it is inside; the edges count as inside. The direction must have unit length, or the offsets
    // are scaled against the half sizes. A level direction makes b zero.
    const float b = direction.y * (point.y - position.y);
    const float dx = point.x - position.x;
    const float dz = point.z - position.z;
    return std::fabs(b + direction.z * dx - direction.x * dz) <= half_x &&
           std::fabs(direction.x * dx + b + direction.z * dz) <= half_z;
}

// Goes through the whole list, so an item that added several areas loses them all.
template <typename T>
void remove_records_of(list_dyn_t<T>& list, const kdop_item_u* item)
{
    for (auto* entry = list.first(); entry;) {
        if (entry->element.item.stored() != item) {
            entry = list.next(entry);
            continue;
        }
        // The walk resumes after the entry that erase hands back; null means the head was erased,
        // so it starts again from the new head.
        auto* before = list.erase(entry);
        entry = before ? list.next(before) : list.first();
    }
}

}  // namespace

// Puts the item at the head without looking for an earlier entry: an item added twice is listed
// twice, and one removal takes out one of the two.
void core_ctrl_u::add_active(kdop_item_u* item)
{
    active_items.insert_before(active_items.first(), link_ptr_t<kdop_item_u>(item));
}

void core_ctrl_u::remove_active(kdop_item_u* item)
{
    for (auto* entry = active_items.first(); entry; entry = active_items.next(entry)) {
        if (entry->element.stored() == item) {
            active_items.erase(entry);
            return;
        }
    }
}

// The flag is cleared through the links, so this must come before the list is emptied. Links that
// give no item are skipped.
void core_ctrl_u::clear_active()
{
    for (auto* entry = active_items.first(); entry; entry = active_items.next(entry))
        if (kdop_item_u* item = entry->element.get())
            item->runtime_flags &= ~IRF_active;
    active_items.clear();
}

void core_ctrl_u::add_shadow_area(kdop_item_u* item, const vec3_t& position, const vec3_t& direction,
                                  float half_size_x, float half_size_z, float inside_day, float inside_night)
{
    shadow_area_t area;
    area.item.assign(item);
    area.half_size_x = half_size_x;
    area.half_size_z = half_size_z;
    area.position = position;
    area.direction = direction;
    area.inside_day = inside_day;
    area.inside_night = inside_night;
    shadow_areas.push_back(area);
}

void core_ctrl_u::remove_shadow_area(kdop_item_u* item) { remove_records_of(shadow_areas, item); }

// Where areas overlap, the one added first decides. Day or night is chosen at the time of the
// query, so a switch needs no change to the records; outside all areas the value is 1.
float core_ctrl_u::shadow_value_at(const vec3_t& point) const
{
    for (auto* entry = shadow_areas.first(); entry; entry = shadow_areas.next(entry)) {
        const shadow_area_t& area = entry->element;
        if (inside_area(area.position, area.direction, area.half_size_x, area.half_size_z, point))
            return night ? area.inside_night : area.inside_day;
    }
    return 1.0f;
}

// Width and height serve as half sizes in the inside test: a width of 10 reaches 10 to each side
// of the position. Height is the horizontal extent along the direction.
void core_ctrl_u::add_no_weather_area(kdop_item_u* item, const vec3_t& position, const vec3_t& direction,
                                      float width, float height)
{
    no_weather_area_t area;
    area.item.assign(item);
    area.width = width;
    area.height = height;
    area.position = position;
    area.direction = direction;
    no_weather_areas.push_back(area);
}

void core_ctrl_u::remove_no_weather_area(kdop_item_u* item) { remove_records_of(no_weather_areas, item); }

bool core_ctrl_u::is_in_no_weather_area(const vec3_t& point) const
{
    for (auto* entry = no_weather_areas.first(); entry; entry = no_weather_areas.next(entry)) {
        const no_weather_area_t& area = entry->element;
        if (inside_area(area.position, area.direction, area.width, area.height, point))
            return true;
    }
    return false;
}

// Shares a level closer than 0.5 to the one asked for: with 10.0 held, 10.4 adds a user to it and
// 10.5 gets an entry of its own. A shared entry keeps its first height.
int32_t core_ctrl_u::acquire_water_level(float level)
{
    for (size_t i = 0; i < water_levels.size(); ++i) {
        if (std::fabs(water_levels[i]->level - level) < 0.5f) {
            ++water_levels[i]->references;
            return int32_t(i);
        }
    }
    // Tested after the search, so a level already held can still be shared when the table is full.
    if (water_levels.size() >= max_water_levels) {
        log_error("Maximal water level count exceeded!");
        return -1;
    }
    // The lowest number no live level holds: the texture objects behind the
    // names exist for 0 .. max_water_levels - 1 only, and a released level's
    // materials were forgotten with it, so its number is free again. A
    // number counted on for the program's life would run past them after a
    // few map loads.
    uint32_t number = 0;
    // Ends because each held level blocks one number: with 0 and 2 held, 1 is taken.
    while (std::any_of(water_levels.begin(), water_levels.end(), [&](const auto& held) {
        return held->texture_name == water_texture_prefix + std::to_string(number) + ".tobj";
    }))
        ++number;
    auto entry = std::make_unique<drawable_data_t>();
    entry->texture_name = water_texture_prefix + std::to_string(number) + ".tobj";
    entry->level = level;
    entry->references = 1;
    // A target that cannot be made is logged by the render core; the level
    // still counts its users, so that acquiring and releasing stay paired.
    entry->target.create(entry->texture_name.c_str(), 1024, 512, render_texture_desc_t{}, false, level);
    water_levels.push_back(std::move(entry));
    return int32_t(water_levels.size() - 1);
}

void core_ctrl_u::release_water_level(float level)
{
    for (size_t i = 0; i < water_levels.size(); ++i) {
        drawable_data_t& entry = *water_levels[i];
        if (std::fabs(entry.level - level) >= 0.5f)
            continue;
        // The last user's release drops the materials first, while the entry still owns the name
        // passed to them, then the target, then the entry.
        if (--entry.references == 0) {
            forget_water_materials(entry.texture_name.c_str());
            entry.target.destroy();
            // Later entries move down one place, so indices handed out for them earlier no longer
            // match. The loop must not go on after this.
            water_levels.erase(water_levels.begin() + std::ptrdiff_t(i));
        }
        return;
    }
    log_error("Missing water drawable for level %g", double(level));
}

// The number can differ from the index: with textures 0, 1 and 2 held, releasing the first leaves
// texture 1 at index 0.
int32_t core_ctrl_u::water_texture_number(uint32_t index) const
{
    if (index >= water_levels.size())
        ZL_FATAL("Index outside array boundaries.");
    const std::string& name = water_levels[index]->texture_name;
    // Relies on the name format made in acquire_water_level: past the prefix "3.tobj" remains, and
    // cutting at the dot leaves "3".
    const std::string digits = name.substr(std::strlen(water_texture_prefix));
    return int32_t(std::strtol(digits.substr(0, digits.find('.')).c_str(), nullptr, 0));
}

void core_ctrl_u::build_collision_around(const vec3_t& centre, const vec3_t& extents, bool roads_and_prefabs_only)
{
    // The extents are full sizes, and the largest one makes a cube: 40, 10 and 20 give a half size
    // of 20 on every axis.
    const float half = std::max({extents.x, extents.y, extents.z}) * 0.5f;
    const vec3_t corner{half, half, half};
    const kdop_bounds_t query = kdop_bounds_t::of_box(centre - corner, centre + corner);
    const uint64_t start = prepare_clock();
    if (const kdop_bounds_t* root = tree(0).root()) {
        if (roads_and_prefabs_only) {
            road_collision_visitor_t visitor(*this, query);
            walk(visitor, root);
        } else {
            collision_visitor_t visitor(*this, query);
            walk(visitor, root);
        }
    }
    // Adds to the running total, even when the tree has no root and nothing was visited.
    prepare_spent_ms += float(prepare_clock() - start) * 0.001f;
}

// Only records the request; no collision is built here.
void core_ctrl_u::queue_collision_area(const vec3_t& centre, const vec3_t& extents)
{
    collision_areas.push_back({centre, extents});
}

}  // namespace zarel
