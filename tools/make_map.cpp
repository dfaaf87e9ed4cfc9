// The map tool: builds a map from its readable description with the
// engine's own item classes and writes it with the controller's own save, so
// the file is exactly what the program writes.
//
//   make_map <description.json> <staged-data-folder> <map path, e.g. /map/sample.mbd>
//   make_map --editor <description.json> <staged-data-folder> <output folder>
//
// The second form saves the built map through the map editor's own save
// (its preparation of the map and its block of camera places after the map
// data) into <output folder>/sample.mbd, beside three copies the editor's
// load must cope with: sample_plain.mbd without the block, sample_wrong_tag.mbd
// whose block has another tag, and sample_cut.mbd cut short inside the map
// data. The staged folder is only read; the shipped map stays as it is.
//
// It runs over the staged data folder (after the other data tools), mounted
// as the file system's root: the definitions and models it names are loaded
// from there as the game loads them, and the map is written into it.
//
// The description (JSON, read with RapidJSON):
//   "nodes":   [{"name", "position": [x, y, z], "direction": [x, y, z]}]  (metres)
//   "roads":   [{"from", "to", "look", "vegetation", "signs"}]  look: the token of "road.<look>";
//              a road that begins where the road before it ends shares its road id;
//              vegetation (optional): "veg.<name>" on both sides;
//              more_vegetation (optional): {"right": [3 names], "left": [3 names], "center": name,
//              "collision": "right" | "left"}, names of "veg.<name>" per scheme slot ("" for none);
//              railing (optional): "railing.<name>" on both sides, "railing_offset" metres out;
//              terrain (optional): {"right", "left": {"quads", "profile", "shader"}}, profile:
//              "terrain.<profile>", shader: the terrain material index; terrain_only (optional): true
//              for a road that builds only its terrain (a field track);
//              signs (optional): [{"sign", "side_offset", "position", "board"}], sign: "sign.<sign>"
//              stamps (optional): [{"stamp", "material", "row", "column"}], stamp: "stamp.<stamp>", material:
//              the terrain material index, row: the terrain row of its centre, column: its middle column
//              + 1, right side positive, left negative
//   "prefabs": [{"model", "origin", "nodes": [the node names in map order], "terrain_quads"}]  (look 0);
//              terrain_quads (optional): the terrain quads of every node (with the first profile)
//              flags (optional): names of the prefab's item flags, e.g. ["traffic_lights"]
//              vegetation (optional): [{"part", "first", "second"}] the "veg_" part's schemes,
//              "veg.<name>" each ("" or absent for none)
//   "cities":  [{"node", "city"}]                    city: the token of "city.<city>"
//   "buildings" (optional): [{"scheme", "from", "to"}]  scheme: the token of "bld_scheme.<scheme>"
//   "models" (optional): [{"model", "node", "rotation"}]  model: the token of "model.<model>" (look 0);
//              rotation (optional): degrees about x, y, z
//   "hinges" (optional): [{"node", "hinge", "angles": [a, b]}]  hinge: the token of "hinge.<hinge>"
//   "movers" (optional): [{"mover", "nodes", "speed", "delay", "flags"}]  mover: the token of "mover.<mover>"
//   "services" (optional): [{"node", "kind"}]  kind: 0 a gas station
//   "mission_points" (optional): [{"node", "name"}]  name: the token of the mission point's data unit
//   "parkings" (optional): [{"name", "nodes"}]  nodes: the parking's node names in order
//   "animated_models" (optional): [{"model", "nodes"}]  model: the token of "anim_model.<model>"; nodes: the
//              model's node, then its trigger nodes
//   "no_weather_areas" (optional): [{"node", "width", "height"}]  no rain or snow below the node's height
//              within width metres of the node across its direction and height metres along it
//   "start":   {"position": [x, y, z], "rotation": [w, x, y, z]}
// Items are made in that order (roads, prefabs, cities, buildings, models,
// hinges, movers, services, mission points, parkings, animated models,
// no-weather areas); a prefab's spawn points add their items right after
// it; nodes in the order listed. Node directions are set as
// described once every item is attached, since attaching turns the nodes of
// a road toward each other.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "location_picture.h"
#include "write_bytes_file.h"
#include "game/actors/effect_trigger.h"
#include "game/actors/parked_car.h"
#include "game/management/animated_model_item.h"
#include "game/management/base_ctrl.h"
#include "game/management/mission_point_item.h"
#include "game/management/parking_item.h"
#include "game/management/services_item.h"
#include "game/world/career_types.h"
#include "game/management/game_data.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_map_block.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_hinge_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/resource/kdop_resource.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/model_defs.h"
#include "model/model_loaders.h"
#include "model/model_unit_types.h"
#include "render/effect_manager.h"
#include "render/image_files.h"
#include "render/game_effect_packets.h"
#include "render/idle_render_context.h"
#include "render/parameter_packet.h"
#include "render/render_library_guard.h"
#include "render/render_proto.h"
#include "render/resource_unit_tie.h"
#include "sound/sound_system.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/message_handler.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/mount_profile.h"
#include "ufs/native_device.h"
#include "ufs/uberfs_device.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using json_t = rapidjson::Value;

struct bad_description_t : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Warnings and errors go to the tool's error output and are counted: a map
// built with one is not written.
class stderr_handler_t : public message_handler_t {
public:
    void receive(const std::string& text, int level) override
    {
        if (muted || (level != LOG_WARNING && level != LOG_ERROR))
            return;
        std::fprintf(stderr, "make_map: %s\n", text.c_str());
        ++complaints;
    }
    unsigned complaints = 0;
    bool muted = false;
};

// A context that takes every render item and mode: nothing is drawn, but
// materials and models load as in the game.
struct loading_render_context_t : idle_render_context_t {
    bool setup_render_item(render_item_t*) override { return true; }
    bool bind_render_item(render_item_t*) override { return true; }
    bool init_mode_resources(uint32_t, uint32_t) override { return true; }
    bool api_init() override { return true; }
};

const json_t& member(const json_t& object, const char* name)
{
    if (!object.IsObject() || !object.HasMember(name))
        throw bad_description_t(std::string("missing \"") + name + "\"");
    return object[name];
}

std::string text(const json_t& object, const char* name)
{
    const json_t& value = member(object, name);
    if (!value.IsString())
        throw bad_description_t(std::string("\"") + name + "\" is not a string");
    return value.GetString();
}

const json_t& list(const json_t& object, const char* name)
{
    if (!object.IsObject() || !object.HasMember(name))
        throw bad_description_t(std::string("missing \"") + name + "\"");
    const json_t& value = object[name];
    if (!value.IsArray())
        throw bad_description_t(std::string("\"") + name + "\" is not a list");
    return value;
}

std::string shown(double value)
{
    char out[32];
    std::snprintf(out, sizeof out, "%.10g", value);
    return out;
}

// A number of the description as the map stores it: a float, finite. What
// a float cannot hold (1e39) is refused, never written as infinity.
float finite_float(const json_t& value, const char* name)
{
    if (!value.IsNumber())
        throw bad_description_t(std::string("\"") + name + "\" holds a non-number");
    const float stored = float(value.GetDouble());
    if (!std::isfinite(stored))
        throw bad_description_t(std::string("\"") + name + "\" holds " + shown(value.GetDouble()) +
                                ", which is no finite float");
    return stored;
}

std::vector<float> numbers(const json_t& object, const char* name, size_t count)
{
    const json_t& value = list(object, name);
    if (value.Size() != count)
        throw bad_description_t(std::string("\"") + name + "\" needs " + std::to_string(count) + " numbers");
    std::vector<float> out;
    for (const json_t& n : value.GetArray())
        out.push_back(finite_float(n, name));
    return out;
}

float number(const json_t& object, const char* name) { return finite_float(member(object, name), name); }

// A whole number from 0 to the field's largest value.
uint32_t whole_number(const json_t& object, const char* name, uint32_t largest)
{
    const json_t& value = member(object, name);
    if (!value.IsUint() || value.GetUint() > largest)
        throw bad_description_t(std::string("\"") + name + "\" is not a whole number from 0 to " +
                                std::to_string(largest));
    return value.GetUint();
}

// Metres as the fixed point of 1/256 m, refused where the int32 it is
// stored in cannot hold it (beyond about 8,388 km from the origin).
int32_t fixed_metres(const json_t& value, const char* name)
{
    if (!value.IsNumber())
        throw bad_description_t(std::string("\"") + name + "\" holds a non-number");
    // Scaled as a float, as every map so far was built.
    const float fixed = float(value.GetDouble()) * 256.0f;
    if (!(fixed >= -2147483648.0f && fixed < 2147483648.0f))
        throw bad_description_t(std::string("\"") + name + "\" holds " + shown(value.GetDouble()) +
                                " m, outside the map's fixed-point range of +-" +
                                std::to_string(int64_t(INT32_MAX) / 256) + " m");
    return int32_t(std::lround(fixed));
}

// Metres as the s16 centimetres of a side's offsets.
int16_t centimetres(const json_t& object, const char* name)
{
    const float value = number(object, name) * 100.0f;
    const long stored = value > -32768.5f && value < 32767.5f ? std::lround(value) : LONG_MAX;
    if (stored < INT16_MIN || stored > INT16_MAX)
        throw bad_description_t(std::string("\"") + name + "\" holds " + shown(value / 100.0f) +
                                " m, beyond the +-327.67 m its 16 bits of centimetres hold");
    return int16_t(stored);
}

vec3_t vector(const json_t& object, const char* name)
{
    const std::vector<float> v = numbers(object, name, 3);
    return {v[0], v[1], v[2]};
}

// The value of an optional field: absent is false.
bool flag(const json_t& object, const char* name)
{
    if (!object.HasMember(name))
        return false;
    const json_t& value = object[name];
    if (!value.IsBool())
        throw bad_description_t(std::string("\"") + name + "\" is not true or false");
    return value.GetBool();
}

// An entry of a list that must be text.
std::string text_entry(const json_t& value, const char* name)
{
    if (!value.IsString())
        throw bad_description_t(std::string("\"") + name + "\" holds a non-string");
    return value.GetString();
}

// What a refusal names: the item of the description it was found in.
std::string item_label(const char* kind, uint32_t index, const json_t& item)
{
    if (item.IsObject() && item.HasMember("name") && item["name"].IsString())
        return std::string(kind) + " \"" + item["name"].GetString() + "\"";
    return std::string(kind) + " " + std::to_string(index);
}

// Each item of the list added; a refusal names the item it was found in.
template <typename F>
void add_each(const json_t& items, const char* kind, F&& add)
{
    uint32_t index = 0;
    for (const json_t& item : items.GetArray()) {
        try {
            add(item);
        } catch (const bad_description_t& error) {
            throw bad_description_t(item_label(kind, index, item) + ": " + error.what());
        }
        ++index;
    }
}

// The definition unit "<prefix>.<token>" of the class, or a refusal.
template <typename T>
T* definition(const std::string& prefix, const std::string& token)
{
    const std::string name = prefix + "." + token;
    unit_t* unit = find_unit_by_name(name.c_str());
    if (!unit || !unit_class_is_kind_of(unit, &T::descriptor))
        throw bad_description_t("no definition \"" + name + "\" in the data");
    return static_cast<T*>(unit);
}

class map_builder_t {
public:
    explicit map_builder_t(base_ctrl_u& controller) : controller_(controller) {}

    void build(const json_t& description)
    {
        add_each(list(description, "nodes"), "node", [this](const json_t& node) { add_node(node); });
        add_each(list(description, "roads"), "road", [this](const json_t& road) { add_road(road); });
        number_roads();
        add_each(list(description, "prefabs"), "prefab", [this](const json_t& prefab) { add_prefab(prefab); });
        add_each(list(description, "cities"), "city", [this](const json_t& city) { add_city(city); });
        if (description.HasMember("buildings"))
            add_each(list(description, "buildings"), "buildings", [this](const json_t& row) { add_buildings(row); });
        if (description.HasMember("models"))
            add_each(list(description, "models"), "model", [this](const json_t& model) { add_model(model); });
        if (description.HasMember("hinges"))
            add_each(list(description, "hinges"), "hinge", [this](const json_t& hinge) { add_hinge(hinge); });
        if (description.HasMember("movers"))
            add_each(list(description, "movers"), "mover", [this](const json_t& mover) { add_mover(mover); });
        if (description.HasMember("services"))
            add_each(list(description, "services"), "services", [this](const json_t& item) { add_services(item); });
        if (description.HasMember("mission_points"))
            add_each(list(description, "mission_points"), "mission point",
                     [this](const json_t& item) { add_mission_point(item); });
        if (description.HasMember("parkings"))
            add_each(list(description, "parkings"), "parking", [this](const json_t& item) { add_parking(item); });
        if (description.HasMember("animated_models"))
            add_each(list(description, "animated_models"), "animated model",
                     [this](const json_t& item) { add_animated_model(item); });
        if (description.HasMember("no_weather_areas"))
            add_each(list(description, "no_weather_areas"), "no-weather area",
                     [this](const json_t& item) { add_no_weather_area(item); });
        for (const auto& [node, direction] : directions_)
            node->direction = direction;
        try {
            const json_t& start = member(description, "start");
            controller_.start_placement.position = vector(start, "position");
            const std::vector<float> q = numbers(start, "rotation", 4);
            controller_.start_placement.orientation = quat_t{q[0], q[1], q[2], q[3]};
        } catch (const bad_description_t& error) {
            throw bad_description_t(std::string("start: ") + error.what());
        }
        // The stored k-DOPs are what the map's trees are built from when it
        // loads: an item without them is never prepared, drawn or given
        // collision by the view and collision passes. Each is measured once
        // every node is in place.
        for (uint32_t i = 0; i < controller_.items.count(); ++i)
            if (kdop_item_u* item = controller_.items.at(i))
                measure(item);
    }

private:
    // A segment item's bounds come from its visual step built on the
    // controller's scratch segment, as the editor measures one; the edit's
    // other steps (a prefab snapping its nodes, a road taking the curve's
    // length) are left out, the description placed them. Cities, hinges,
    // activation items and animated models measure themselves from their
    // node; the mover was measured with its path.
    void measure(kdop_item_u* item)
    {
        if (unit_class_is_kind_of(item, &kdop_segment_item_u::descriptor)) {
            segment_t* scratch = controller_.make_scratch_segment();
            scratch->owner.assign(item);
            while (!(scratch->flags & SEGF_visual_done)) {
                scratch->wait_for_job();
                if (!scratch->build_visual(item))
                    break;
            }
            scratch->wait_for_job();
            kdop_segment_item_u::compute_kdop_from_segment(*scratch, *item);
            scratch->owner.reset();
        } else if (dynamic_cast<city_item_u*>(item) || dynamic_cast<no_weather_item_u*>(item) ||
                   dynamic_cast<core_hinge_item_u*>(item) ||
                   dynamic_cast<activation_item_u*>(item) || dynamic_cast<animated_model_item_u*>(item)) {
            item->update_bounds(true);
        }
    }

    node_item_u* node_named(const std::string& name) const
    {
        const auto found = nodes_.find(name);
        if (found == nodes_.end())
            throw bad_description_t("no node \"" + name + "\"");
        return found->second;
    }

    void add_node(const json_t& description)
    {
        const std::string name = text(description, "name");
        if (nodes_.count(name))
            throw bad_description_t("the name is listed twice");
        const json_t& position = list(description, "position");
        if (position.Size() != 3)
            throw bad_description_t("\"position\" needs 3 numbers");
        const int32_t fixed[3] = {fixed_metres(position[0], "position"), fixed_metres(position[1], "position"),
                                  fixed_metres(position[2], "position")};
        const vec3_t along = vector(description, "direction");
        // Components near the float's limit square beyond it: such a length
        // is refused, not divided by.
        const float length = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
        if (!(length > 0.0f) || !std::isfinite(length))
            throw bad_description_t("\"direction\" has no length a float holds");
        const vec3_t direction{along.x / length, along.y / length, along.z / length};
        node_item_u* node = controller_.append_node(fixed);
        if (!node)
            throw bad_description_t("the map has no room for it");
        node->direction = direction;
        directions_.emplace_back(node, direction);
        nodes_[name] = node;
    }

    template <typename T>
    T* append(kdop_item_type_t kind)
    {
        owner_ptr_ret_t<kdop_item_u> made = controller_.new_item(kind);
        auto* item = dynamic_cast<T*>(made.get());
        if (!item || !controller_.append_item(made))
            throw bad_description_t("the controller made no item of kind " + std::to_string(kind));
        return item;
    }

    // The traffic drives the roads of one road id as one stretch: a road
    // that begins where a road ends takes its id, any other road begins an
    // id of its own, in the order the roads are listed.
    void number_roads()
    {
        uint32_t next_id = 0;
        for (core_road_item_u* road : roads_) {
            const node_item_u* start = road->start_node();
            kdop_item_u* before = start ? start->backward_item.get() : nullptr;
            auto* previous = before && before->get_type() == KIT_road ? dynamic_cast<core_road_item_u*>(before) : nullptr;
            const bool continues = previous && previous != road && previous->chain_id != core_road_item_u::no_chain;
            road->chain_id = continues ? previous->chain_id : next_id++;
        }
    }

    void add_road(const json_t& description)
    {
        auto* road = append<core_road_item_u>(KIT_road);
        roads_.push_back(road);
        road->take_default_definitions(controller_.resource_server.get());
        road->look.assign(definition<road_look_u>("road", text(description, "look")));
        if (description.HasMember("vegetation")) {
            vegetation_data_u* plants = definition<vegetation_data_u>("veg", text(description, "vegetation"));
            road->left.vegetation[0].assign(plants);
            road->right.vegetation[0].assign(plants);
        }
        if (description.HasMember("more_vegetation"))
            add_more_vegetation(*road, member(description, "more_vegetation"));
        if (description.HasMember("railing")) {
            railing_model_u* railing = definition<railing_model_u>("railing", text(description, "railing"));
            const int16_t offset = centimetres(description, "railing_offset");
            for (road_side_t* side : {&road->right, &road->left}) {
                side->railing.assign(railing);
                side->railing_offset = offset;
            }
        }
        if (description.HasMember("terrain")) {
            const json_t& terrain = member(description, "terrain");
            set_side_terrain(road->right, member(terrain, "right"));
            set_side_terrain(road->left, member(terrain, "left"));
        }
        if (flag(description, "terrain_only"))
            road->item_flags |= ROAD_terrain_only;
        road->attach_nodes(node_named(text(description, "from")), node_named(text(description, "to")));
        if (description.HasMember("signs"))
            for (const json_t& sign : list(description, "signs").GetArray())
                add_sign(*road, sign);
        if (description.HasMember("stamps"))
            for (const json_t& stamp : list(description, "stamps").GetArray())
                add_stamp(*road, stamp);
    }

    // A stamp painted on a side's terrain.
    void add_stamp(core_road_item_u& road, const json_t& description)
    {
        owner_ptr_ret_t<stamp_item_u> made = create_default_unit<stamp_item_u>();
        stamp_item_u* stamp = made.get();
        if (!stamp)
            throw bad_description_t("no stamp item was made");
        stamp->stamp.assign(definition<stamp_data_u>("stamp", text(description, "stamp")));
        const json_t& material = member(description, "material");
        const json_t& row = member(description, "row");
        const json_t& column = member(description, "column");
        if (!material.IsInt() || material.GetInt() < -1 || material.GetInt() > INT16_MAX || !row.IsUint() ||
            row.GetUint() > UINT16_MAX || !column.IsInt() || column.GetInt() == 0 || column.GetInt() < INT16_MIN ||
            column.GetInt() > INT16_MAX)
            throw bad_description_t("a stamp's \"material\", \"row\" or \"column\" is out of range");
        stamp->material = int16_t(material.GetInt());
        stamp->row = uint16_t(row.GetUint());
        stamp->column = int16_t(column.GetInt());
        const uint32_t n = road.stamps.count();
        if (!road.stamps.set_count(n + 1))
            throw bad_description_t("no room for a stamp");
        road.stamps[n].adopt(made);
    }

    // One side's terrain: how many quads, its profile ("terrain.<profile>")
    // and its terrain material index.
    void set_side_terrain(road_side_t& side, const json_t& description)
    {
        side.quad_count = uint16_t(whole_number(description, "quads", 63));
        side.terrain_profile.assign(definition<terrain_profile_u>("terrain", text(description, "profile")));
        side.terrain_shader = uint16_t(whole_number(description, "shader", UINT16_MAX));
    }

    // Schemes of the sides' slots, the median's scheme and which side's
    // trees the truck collides with.
    void add_more_vegetation(core_road_item_u& road, const json_t& description)
    {
        for (const auto& [side_name, side] : {std::pair{"right", &road.right}, std::pair{"left", &road.left}}) {
            if (!description.HasMember(side_name))
                continue;
            uint32_t slot = 0;
            for (const json_t& name : list(description, side_name).GetArray()) {
                if (slot >= road_side_t::vegetation_count || !name.IsString())
                    throw bad_description_t("a road side has three vegetation slots of scheme names");
                if (name.GetStringLength() != 0)
                    side->vegetation[slot].assign(definition<vegetation_data_u>("veg", name.GetString()));
                ++slot;
            }
        }
        if (description.HasMember("center"))
            road.center_vegetation.assign(definition<vegetation_data_u>("veg", text(description, "center")));
        if (description.HasMember("collision"))
            road.item_flags |= text(description, "collision") == "left" ? ROAD_left_vegetation_collision
                                                                         : ROAD_right_vegetation_collision;
    }

    // A sign beside the road: its definition, where it stands (the side
    // offset in metres, right positive; the position along the road from 0
    // to 1) and the first text of its first board, a look of the city board.
    void add_sign(core_road_item_u& road, const json_t& description)
    {
        owner_ptr_ret_t<sign_item_u> made = controller_.create_sign_item();
        sign_item_u* sign = made.get();
        if (!sign)
            throw bad_description_t("the controller made no sign");
        sign->definition.assign(definition<sign_model_u>("sign", text(description, "sign")));
        sign->side_offset = number(description, "side_offset");
        sign->position_coefficient = number(description, "position");
        if (description.HasMember("board")) {
            token_t label;
            if (!token_t::from_string(text(description, "board").c_str(), label))
                throw bad_description_t("a sign's board is no token");
            sign->boards[0].first_text = label;
        }
        const uint32_t n = road.signs.count();
        if (!road.signs.set_count(n + 1))
            throw bad_description_t("no room for a sign");
        road.signs[n].adopt(made);
    }

    // The prefab stands so that its map node 0 (descriptor node origin) is
    // the first node named; its other nodes must fall on the named ones.
    void add_prefab(const json_t& description)
    {
        auto* prefab = append<core_prefab_item_u>(KIT_prefab);
        prefab->take_default_definitions(controller_.resource_server.get());
        prefab_model_u* model = definition<prefab_model_u>("prefab", text(description, "model"));
        prefab->model.assign(model);
        model_desc_u* desc = model->model_desc.get();
        prefab->look = desc && desc->get_look_count() ? desc->get_look_name(0) : token_t{};
        const json_t& origin = member(description, "origin");
        if (!origin.IsUint() || origin.GetUint() > 3)
            throw bad_description_t("a prefab's \"origin\" is a descriptor node, 0 to 3");
        prefab->origin = uint16_t(origin.GetUint());
        if (const auto quads = description.FindMember("terrain_quads"); quads != description.MemberEnd()) {
            if (!quads->value.IsUint() || quads->value.GetUint() > 63)
                throw bad_description_t("a prefab's \"terrain_quads\" is 0 to 63");
            for (uint32_t& word : prefab->terrain_flags)
                word = (word & ~core_prefab_item_u::quad_count_mask) | quads->value.GetUint();
        }
        const json_t& names = list(description, "nodes");
        if (names.Size() == 0 || names.Size() > core_prefab_item_u::node_slot_count)
            throw bad_description_t("a prefab names one to four nodes");
        prefab->attach_nodes(node_named(text_entry(names[0], "nodes")), nullptr);
        if (prefab->get_node_count() != names.Size())
            throw bad_description_t("the prefab has " + std::to_string(prefab->get_node_count()) + " nodes, not " +
                                    std::to_string(names.Size()));
        for (uint32_t i = 0; i < names.Size(); ++i)
            if (prefab->get_node(i) != node_named(text_entry(names[i], "nodes")))
                throw bad_description_t(std::string("the prefab's node ") + std::to_string(i) + " is not \"" +
                                        names[i].GetString() + "\"");
        if (description.HasMember("vegetation"))
            for (const json_t& assigned : list(description, "vegetation").GetArray())
                add_part_vegetation(*prefab, assigned);
        if (description.HasMember("flags"))
            for (const json_t& flag : list(description, "flags").GetArray())
                prefab->item_flags |= prefab_flag(flag.IsString() ? flag.GetString() : "");
    }

    static uint32_t prefab_flag(const std::string& name)
    {
        static const std::pair<const char*, uint32_t> flags[] = {
            {"no_boundary", PREFAB_no_boundary},       {"hidden_on_ui_map", PREFAB_hidden_on_ui_map},
            {"state_border", PREFAB_state_border},     {"traffic_lights", PREFAB_traffic_lights},
            {"no_activation", PREFAB_no_activation},   {"left_hand_traffic", PREFAB_left_hand_traffic},
            {"no_detail_vegetation", PREFAB_no_detail_vegetation}, {"no_shadows", PREFAB_no_shadows}};
        for (const auto& [flag_name, value] : flags)
            if (name == flag_name)
                return value;
        throw bad_description_t("no prefab flag \"" + name + "\"");
    }

    // The schemes of one of the prefab model's "veg_" parts.
    void add_part_vegetation(core_prefab_item_u& prefab, const json_t& description)
    {
        core_prefab_item_u::vegetation_assignment_t assigned;
        if (!token_t::from_string(text(description, "part").c_str(), assigned.name))
            throw bad_description_t("a prefab's vegetation part is no token");
        for (const auto& [slot, link] : {std::pair{"first", &assigned.first}, std::pair{"second", &assigned.second}})
            if (description.HasMember(slot) && !text(description, slot).empty())
                link->assign(definition<vegetation_data_u>("veg", text(description, slot)));
        prefab.vegetation.push_back(std::move(assigned));
    }

    void add_city(const json_t& description)
    {
        auto* city = append<city_item_u>(KIT_city);
        city->city.assign(definition<city_data_u>("city", text(description, "city")));
        city->attach_nodes(node_named(text(description, "node")), nullptr);
    }

    // The row is generated from the item's seed as the editor's attach
    // makes it.
    void add_buildings(const json_t& description)
    {
        auto* row = append<buildings_item_u>(KIT_buildings);
        row->scheme.assign(definition<building_scheme_u>(building_scheme_prefix, text(description, "scheme")));
        row->attach_nodes(node_named(text(description, "from")), node_named(text(description, "to")));
    }

    void add_model(const json_t& description)
    {
        auto* model = append<model_item_u>(KIT_model);
        model_def_u* chosen = definition<model_def_u>(model_def_prefix, text(description, "model"));
        model_desc_u* desc = chosen->model_desc.get();
        if (!desc || desc->get_look_count() == 0)
            throw bad_description_t("the model \"" + text(description, "model") + "\" has no look");
        model->definition.assign(chosen);
        model->look = desc->get_look_name(0);
        if (description.HasMember("rotation"))
            model->rotation = vector(description, "rotation");
        model->attach_nodes(node_named(text(description, "node")), nullptr);
        model->update_placement();
    }

    void add_hinge(const json_t& description)
    {
        auto* hinge = append<core_hinge_item_u>(KIT_hinge);
        hinge->definition.assign(definition<hinge_model_u>("hinge", text(description, "hinge")));
        const std::vector<float> angles = numbers(description, "angles", 2);
        hinge->angle_a = angles[0];
        hinge->angle_b = angles[1];
        hinge->attach_nodes(node_named(text(description, "node")), nullptr);
    }

    // The mover runs along the named nodes; its segment lengths are measured
    // as the editor measures them.
    void add_mover(const json_t& description)
    {
        auto* mover = append<mover_item_u>(KIT_mover);
        mover->definition.assign(definition<mover_model_u>("mover", text(description, "mover")));
        mover->speed = number(description, "speed");
        mover->delay_at_end = number(description, "delay");
        mover->item_flags = whole_number(description, "flags", UINT32_MAX);
        const json_t& names = list(description, "nodes");
        if (names.Size() < 2)
            throw bad_description_t("a mover runs along two nodes or more");
        if (!mover->nodes.set_count(names.Size()) || !mover->lengths.set_count(names.Size() - 1))
            throw bad_description_t("no room for a mover's path");
        for (uint32_t i = 0; i < names.Size(); ++i)
            mover->nodes[i].assign(node_named(text_entry(names[i], "nodes")));
        mover->nodes[0]->flags |= 1;
        // Every node of the path links back to the mover, as the editor's
        // attach does: its linkage check removes a mover whose nodes do not.
        for (uint32_t i = 0; i < names.Size(); ++i)
            if (!mover->nodes[i]->forward_item.get())
                mover->nodes[i]->forward_item.assign(mover);
        mover->update_bounds(true);
        mover->release_runtime();
    }

    void add_services(const json_t& description)
    {
        auto* station = append<services_item_u>(KIT_services);
        station->item_flags = whole_number(description, "kind", 0xFF);
        station->attach_nodes(node_named(text(description, "node")), nullptr);
    }

    static token_t name_token(const json_t& description)
    {
        token_t token;
        if (!token_t::from_string(text(description, "name").c_str(), token) || token.value == 0)
            throw bad_description_t("\"name\" is no token");
        return token;
    }

    void add_mission_point(const json_t& description)
    {
        auto* point = append<mission_point_item_u>(KIT_mission_point);
        point->attach_nodes(node_named(text(description, "node")), nullptr);
        point->set_name(name_token(description));
    }

    // The nodes as listed; the editor's ten added nodes are a new place's.
    void add_parking(const json_t& description)
    {
        auto* parking = append<parking_item_u>(KIT_parking);
        const json_t& names = list(description, "nodes");
        if (names.Size() < 1 || !parking->nodes.set_count(names.Size()))
            throw bad_description_t("a parking needs its nodes");
        for (uint32_t i = 0; i < names.Size(); ++i) {
            parking->nodes[i].assign(node_named(text_entry(names[i], "nodes")));
            parking->nodes.at(i)->forward_item.assign(parking);
        }
        parking->nodes.at(0)->flags |= 1;
        parking->set_name(name_token(description));
    }

    // The nodes as listed: the model's, then the triggers.
    void add_animated_model(const json_t& description)
    {
        auto* animated = append<animated_model_item_u>(KIT_animated_model);
        animated->definition.assign(
            definition<animated_model_data_u>(animated_model_item_u::definition_prefix, text(description, "model")));
        const json_t& names = list(description, "nodes");
        if (names.Size() < 1 || !animated->nodes.set_count(names.Size()))
            throw bad_description_t("an animated model needs its nodes");
        for (uint32_t i = 0; i < names.Size(); ++i) {
            animated->nodes[i].assign(node_named(text_entry(names[i], "nodes")));
            animated->nodes.at(i)->forward_item.assign(animated);
        }
        animated->nodes.at(0)->flags |= 1;
    }

    void add_no_weather_area(const json_t& description)
    {
        const float width = number(description, "width");
        const float height = number(description, "height");
        // An area of no size keeps nothing dry.
        if (!(width > 0.0f) || !(height > 0.0f))
            throw bad_description_t("\"width\" and \"height\" are sizes above 0");
        auto* area = append<no_weather_item_u>(KIT_no_weather);
        area->width = width;
        area->height = height;
        area->attach_nodes(node_named(text(description, "node")), nullptr);
    }

    base_ctrl_u& controller_;
    std::map<std::string, node_item_u*> nodes_;
    std::vector<core_road_item_u*> roads_;
    std::vector<std::pair<node_item_u*, vec3_t>> directions_;
};

rapidjson::Document read_description(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw bad_description_t("cannot be read");
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    rapidjson::Document document;
    document.Parse(bytes.c_str());
    if (document.HasParseError())
        throw bad_description_t(std::string("offset ") + std::to_string(document.GetErrorOffset()) + ": " +
                                rapidjson::GetParseError_En(document.GetParseError()));
    return document;
}

// The engine as far as the map needs it: the staged folder as the root, the
// memory server and render guard as processes, the unit classes of models
// and map items, the model and k-DOP loaders, the resource ties.
class engine_t {
public:
    // With an output folder the staged folder is only read, and the output
    // folder is the writable "/editor".
    explicit engine_t(const char* folder, const char* output_folder = nullptr)
    {
        fs_startup();
        if (output_folder) {
            staged_ = mount_fs_device(true, folder, FS_MOUNT_DIRECTORY, "", 1);
            output_ = mount_fs_device(false, output_folder, FS_MOUNT_DIRECTORY, editor_output_mount, 10);
        } else {
            root_ = std::make_unique<native_device_t>(fs_io_system(), folder);
            fs_set_root_device(root_.get());
        }
        frame_clock_init();
        reset_process_list();
        spawn_process(new memory_server_t(64u << 20));
        spawn_process(new render_library_guard_t);
        set_current_render_context(&context_);
        render_buffers_create();
        add_default_packet_classes();
        sound_add_default_unit_classes();
        acquire_default_unit_system();
        register_model_unit_types(1);
        register_gamesup_unit_types(1);
        module_register_unit_types(registration_step_t{1}, &base_ctrl_u::descriptor);
        for (const unit_descriptor_t* descriptor : career_unit_types())
            module_register_unit_types(registration_step_t{1}, descriptor);
        module_register_unit_types(registration_step_t{1}, &game_data_u::descriptor);
        // The shipped hookups name the game's parked cars.
        module_register_unit_types(registration_step_t{1}, &parked_car_u::descriptor);
        // The game's own hookups, which /unit/hookup holds beside the engine's.
        module_register_unit_types(registration_step_t{1}, &effect_trigger_u::descriptor);
        install_render_resource_ties();
        effect_manager_add_directory("/effect/generic");
        // The segment builds that measure the items use the game's materials.
        game_effects_init();
        model_loaders_ = make_model_loaders(current_memory_manager());
        kdop_loader_ = make_kdop_loader(current_memory_manager());
    }
    ~engine_t()
    {
        run_deferred_unit_destruction();
        kdop_loader_.reset();
        model_loaders_.reset();
        signal_all_processes();
        for (int frame = 0; frame < 20 && scheduler_tick() != 0; ++frame) {
        }
        run_deferred_unit_destruction();
        register_gamesup_unit_types(2);
        register_model_unit_types(2);
        run_deferred_unit_destruction();
        game_effects_shutdown();
        uninstall_render_resource_ties();
        release_default_unit_system();
        set_current_render_context(nullptr);
        reset_process_list();
        render_buffers_destroy();
        frame_clock_release();
        if (root_)
            fs_set_root_device(nullptr);
        root_.reset();
        for (std::unique_ptr<fs_device_t>* device : {&output_, &staged_})
            if (*device && fs_uberfs_device())
                fs_uberfs_device()->unmount(device->get());
        output_.reset();
        staged_.reset();
        fs_shutdown();
    }
    bool mounted() const { return root_ || (staged_ && output_); }
    static constexpr const char* editor_output_mount = "/editor";
    engine_t(const engine_t&) = delete;
    engine_t& operator=(const engine_t&) = delete;

private:
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<fs_device_t> staged_;
    std::unique_ptr<fs_device_t> output_;
    loading_render_context_t context_;
    std::unique_ptr<extension_loader_set_t> model_loaders_;
    std::unique_ptr<extension_loader_set_t> kdop_loader_;
};

// The offers page's picture of the map, a Targa beside the map's data.
bool write_picture(const rapidjson::Document& description, const location_picture_frame_t& frame, const char* path)
{
    std::vector<uint8_t> pixels = draw_location_picture(description, frame);
    std::unique_ptr<file_t> file = fs_open_create(path);
    return file && tga_write(file.get(), pixels.data(), frame.width, frame.height);
}

// Where a map maker finds the editor's cameras on the sample map: the top
// camera at zoom 0.2 above the start, the free camera 30 m over it.
struct editor_cameras_t {
    vec3_t top;
    float zoom = 0.2f;
    float free_y = 0.0f;
};

editor_cameras_t cameras_over_start(const core_ctrl_u& controller)
{
    const vec3_t start = controller.start_placement.position;
    editor_cameras_t cameras;
    cameras.top = {start.x, top_camera_u::height_at_zoom(cameras.zoom), start.z};
    cameras.free_y = start.y + 30.0f;
    return cameras;
}

// The shipped map ends in the editor's block as a map the editor saved
// does: without it a map maker opening it would find the free camera at
// the origin, under the ground. The map data before it is the
// controller's own save, the game's drive reads only that.
bool save_with_editor_block(core_ctrl_u& controller, const char* map_path)
{
    const editor_cameras_t cameras = cameras_over_start(controller);
    const bool saved = ufs_write_replacing(map_path, [&](file_t& file) {
        return controller.save_map(&file) && write_editor_block(&file, cameras.top, cameras.zoom, cameras.free_y);
    });
    if (!saved)
        std::fprintf(stderr, "make_map: cannot write %s\n", map_path);
    return saved;
}

// The editor's save of the built map, its cameras placed over the start.
// Its checks of the map count as complaints; the save's own lines do not
// (the older copies it rotates do not exist yet, and each missing one is
// logged), its result does.
bool save_through_editor(core_ctrl_u& controller, const char* map_path, stderr_handler_t& complaints)
{
    owner_ptr_t<core_editor_u> editor;
    editor.move_assign(create_default_unit<core_editor_u>());
    editor->map_ctrl.assign(&controller);
    owner_ptr_ret_t<top_camera_u> top = create_default_unit<top_camera_u>();
    editor->top_camera.adopt(top);
    owner_ptr_ret_t<free_camera_u> free = create_default_unit<free_camera_u>();
    editor->free_camera.adopt(free);
    const editor_cameras_t cameras = cameras_over_start(controller);
    editor->top_camera->zoom = cameras.zoom;
    editor->top_camera->set_position(cameras.top);
    editor->free_camera->set_position({cameras.top.x, cameras.free_y, cameras.top.z});
    editor->check_road_lanes();
    editor->check_linkage();
    if (complaints.complaints != 0)
        return false;
    complaints.muted = true;
    const bool saved = editor->save_map(map_path, false, false);
    complaints.muted = false;
    editor.reset();
    return saved;
}

// The three copies the editor's load must cope with, from the bytes of its
// own save: the map data alone, the block under another tag, and the map
// data cut in the middle.
bool write_editor_variants(const std::string& folder)
{
    constexpr size_t block_size = 41;
    const std::string saved_path = folder + "/sample.mbd";
    std::ifstream in(saved_path, std::ios::binary);
    const std::vector<unsigned char> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (saved.size() <= block_size * 2 || std::memcmp(&saved[saved.size() - block_size], "3d1t0rh34d3r1", 13) != 0) {
        std::fprintf(stderr, "make_map: %s does not end in the editor's block\n", saved_path.c_str());
        return false;
    }
    const size_t core = saved.size() - block_size;
    std::vector<unsigned char> wrong_tag = saved;
    wrong_tag[core + 12] = '2';
    return write_bytes_file("make_map", (folder + "/sample_plain.mbd").c_str(),
                            std::vector<unsigned char>(saved.begin(), saved.begin() + core)) &&
           write_bytes_file("make_map", (folder + "/sample_wrong_tag.mbd").c_str(), wrong_tag) &&
           write_bytes_file("make_map", (folder + "/sample_cut.mbd").c_str(),
                            std::vector<unsigned char>(saved.begin(), saved.begin() + core / 2));
}

// With an output folder the map goes through the editor's save instead of
// the controller's, into that folder.
int make_map(const char* description_path, const char* folder, const char* map_path, const char* picture_path,
             const location_picture_frame_t& picture_frame, const char* editor_folder = nullptr)
{
    rapidjson::Document description;
    try {
        description = read_description(description_path);
    } catch (const bad_description_t& error) {
        std::fprintf(stderr, "make_map: %s: %s\n", description_path, error.what());
        return 1;
    }
    engine_t engine(folder, editor_folder);
    if (!engine.mounted()) {
        std::fprintf(stderr, "make_map: cannot mount %s%s%s\n", folder, editor_folder ? " or " : "",
                     editor_folder ? editor_folder : "");
        return 1;
    }
    stderr_handler_t complaints;
    bool saved = false;
    {
        owner_ptr_t<base_ctrl_u> controller;
        controller.move_assign(create_default_unit<base_ctrl_u>());
        controller->load_resources(true);
        // The sample cities are not the resource server's yet.
        owner_array_t<city_data_u> cities;
        load_filtered_unit_array("/def/city/sample_cities.kul", cities);
        // What the definitions lack is the data's to mend and its tests' to
        // find; only the map's own build must be clean.
        if (complaints.complaints != 0)
            std::fprintf(stderr, "make_map: the definitions loaded with %u warnings or errors\n", complaints.complaints);
        complaints.complaints = 0;
        // What the game has loaded when a map is built: the hookups the
        // segments' models attach, and a physics world the crossroads'
        // traffic lights stand in while it is measured.
        owner_array_t<unit_base_t> hookups;
        load_unit_directory(hookups, &unit_t::descriptor, "/unit/hookup");
        controller->physics_server = create_ode_physics_server();
        controller->physics_scene = controller->physics_server->create_scene(1.0f);
        try {
            map_builder_t(*controller.get()).build(description);
        } catch (const bad_description_t& error) {
            std::fprintf(stderr, "make_map: %s: %s\n", description_path, error.what());
            return 1;
        }
        if (complaints.complaints == 0)
            saved = editor_folder ? save_through_editor(*controller.get(), map_path, complaints)
                                  : save_with_editor_block(*controller.get(), map_path);
        controller->clear_map();
        controller->free_all_segments();
        controller->physics_scene.reset();
        controller->physics_server.reset();
    }
    if (complaints.complaints != 0) {
        std::fprintf(stderr, "make_map: %u warnings or errors: %s is not written\n", complaints.complaints, map_path);
        return 1;
    }
    if (saved && editor_folder && !write_editor_variants(editor_folder))
        return 1;
    if (saved && picture_path && !write_picture(description, picture_frame, picture_path)) {
        std::fprintf(stderr, "make_map: cannot write %s\n", picture_path);
        return 1;
    }
    return saved ? 0 : 1;
}

}  // namespace
}  // namespace zarel

int main(int argc, char** argv)
{
    // The picture's frame is the location's world_to_ui coefficients and
    // offsets, as the offers page places its pins with them.
    if (argc == 5 && std::strcmp(argv[1], "--editor") == 0) {
        const std::string map_path = std::string(zarel::engine_t::editor_output_mount) + "/sample.mbd";
        return zarel::make_map(argv[2], argv[3], map_path.c_str(), nullptr, {}, argv[4]);
    }
    if (argc != 4 && argc != 9) {
        std::fprintf(stderr, "usage: make_map <description.json> <staged-data-folder> <map path> "
                             "[<picture path> <coef x> <coef y> <offs x> <offs y>]\n"
                             "       make_map --editor <description.json> <staged-data-folder> <output folder>\n");
        return 2;
    }
    zarel::location_picture_frame_t frame;
    if (argc == 9) {
        float* numbers[] = {&frame.coef_x, &frame.coef_y, &frame.offs_x, &frame.offs_y};
        for (int i = 0; i < 4; ++i) {
            char* end = nullptr;
            *numbers[i] = std::strtof(argv[5 + i], &end);
            if (!end || *end != '\0' || !std::isfinite(*numbers[i])) {
                std::fprintf(stderr, "make_map: '%s' is not a number\n", argv[5 + i]);
                return 2;
            }
        }
    }
    return zarel::make_map(argv[1], argv[2], argv[3], argc == 9 ? argv[4] : nullptr, frame);
}
