// The sample world the build stages in data/base (two levels above the
// program) and packs into base.vkp: its definitions load without a
// complaint and its map, written by the map tool, loads whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/actors/effect_trigger.h"
#include "game/actors/game_actor_glass.h"
#include "game/actors/parked_car.h"
#include "game/actors/visual_interior.h"
#include "game/game_process.h"
#include "game/game_variables.h"
#include "game/management/animated_model_item.h"
#include "game/management/base_ctrl.h"
#include "game/job_manager.h"
#include "game/management/mission_point_item.h"
#include "game/screens/missions_hdl.h"
#include "game/management/parking_item.h"
#include "game/management/services_item.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_map_block.h"
#include "gamesup/management/item/kdop_link.h"
#include "game/management/game_data.h"
#include "game/management/prefab_alterations.h"
#include "game/management/game_state.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "game/management/prefab_item.h"
#include "game/management/road_item.h"
#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "game/world/career_types.h"
#include "game/world/location.h"
#include "game/world/cargo_data.h"
#include "game/world/resource_server.h"
#include "gamesup/camera/camera_animation.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/orbit_camera.h"
#include "gamesup/camera/vehicle_behind_camera.h"
#include "gamesup/camera/vehicle_free_rotation_camera.h"
#include "gamesup/camera/vehicle_interior_camera.h"
#include "gamesup/camera/vehicle_mounted_cameras.h"
#include "gamesup/camera/vehicle_side_camera.h"
#include "gamesup/camera/vehicle_tv_camera.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/model_hookups.h"
#include "gamesup/management/core_resource_server.h"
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
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/resource/kdop_resource.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/prefab_terrain_rows.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/road_builders.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/vegetation_pattern.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/game_material.h"
#include "gamesup/vehicle/interior_data.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_gearbox.h"
#include "gamesup/vehicle/physics_trailer_actor.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "gamesup/world/core_environment.h"
#include "model/cargo_anim_params.h"
#include "model/model_coll.h"
#include "model/model_desc.h"
#include "model/model_geom.h"
#include "model/model_loaders.h"
#include "model/model_object.h"
#include "model/model_template.h"
#include "model/model_unit_types.h"
#include "render/effect.h"
#include "render/effect_manager.h"
#include "render/game_effect_packets.h"
#include "render/material.h"
#include "render/parameter_packet.h"
#include "render/render_library_guard.h"
#include "render/render_proto.h"
#include "render/resource_unit_tie.h"
#include "render/substances.h"
#include "support/built_archive.h"
#include "support/engine_scene.h"
#include "support/null_render_context.h"
#include "support/owned_unit.h"
#include "support/record_bytes.h"
#include "support/sample_map_build.h"
#include "support/temp_folder.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_proxy.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// A truck reduced to what a TV camera asks of it: where it stands and the
// map item under it.
class standing_vehicle_u : public vehicle_shared_u {
    ZL_UNIT_CLASS(standing_vehicle_u, vehicle_shared_u)

    placement_t get_placement() const override { return placement; }
    kdop_item_u* get_ground_item() const override { return ground.get(); }

    placement_t placement;
    link_ptr_t<kdop_item_u> ground;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(standing_vehicle_u, "test_standing_vehicle")

namespace {

std::string staged_data() { return (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string(); }

// A lane's centre line as a closed polyline, with what a lane-keeping
// driver asks of it: the nearest point to a position (searched a few
// segments on from the last one found, as a vehicle moves on), its signed
// offset (left positive) and the point a distance further along.
struct lane_path_t {
    std::vector<vec3_t> points;
    std::vector<float> along;  // of each point from the first
    float length = 0.0f;
    size_t at = 0;

    void add(const vec3_t& p)
    {
        along.push_back(points.empty() ? 0.0f : along.back() + vec3_t::length(p - points.back()));
        points.push_back(p);
    }
    void close() { length = along.back() + vec3_t::length(points.front() - points.back()); }

    // The distance along of the nearest point; the offset from it. The
    // first search takes every segment.
    float track(const vec3_t& x, float& offset, size_t window = 12)
    {
        const size_t n = points.size();
        float best = 1e30f, best_along = 0.0f;
        size_t best_segment = at;
        for (size_t k = 0; k < std::min(window, n); ++k) {
            const size_t i = (at + k) % n;
            const vec3_t a = points[i], b = points[(i + 1) % n];
            const vec3_t d = b - a;
            const float span = vec3_t::length(d);
            const vec3_t to{x.x - a.x, 0.0f, x.z - a.z};
            const float u = std::clamp((to.x * d.x + to.z * d.z) / (span * span), 0.0f, 1.0f);
            const vec3_t on = a + d * u;
            const float distance = std::hypot(x.x - on.x, x.z - on.z);
            if (distance < best) {
                best = distance;
                best_segment = i;
                best_along = along[i] + u * span;
                offset = ((x.x - on.x) * d.z - (x.z - on.z) * d.x) / span;
            }
        }
        at = best_segment;
        return best_along;
    }

    vec3_t point_at(float distance) const
    {
        distance = std::fmod(distance, length);
        size_t i = at;
        while (!(along[i] <= distance && distance < (i + 1 < points.size() ? along[i + 1] : length)))
            i = (i + 1) % points.size();
        const vec3_t b = points[(i + 1) % points.size()];
        const float span = (i + 1 < points.size() ? along[i + 1] : length) - along[i];
        return points[i] + (b - points[i]) * ((distance - along[i]) / span);
    }
};

// Steers toward the lane's point some way ahead of the rear axle (the
// bicycle model's turn for that arc; positive steering turns left) and
// holds a speed with the throttle, the brake for a clear excess.
void keep_lane(physics_vehicle_u& truck, lane_path_t& lane, float cruise, float& offset)
{
    const placement_t at = truck.get_placement();
    const vec3_t forward = quat_rotate_vector(at.orientation, {0.0f, 0.0f, -1.0f});
    const vec3_t rear_axle = at.position + quat_rotate_vector(at.orientation, {0.0f, 0.0f, 1.65f});
    const float along = lane.track(at.position, offset);
    const float ahead = 8.0f + 0.6f * truck.speed;
    const vec3_t to = lane.point_at(along + ahead) - rear_axle;
    const float alpha = std::atan2(to.x * forward.z - to.z * forward.x, to.x * forward.x + to.z * forward.z);
    const float wheelbase = 4.25f;
    const float turn = std::atan(2.0f * wheelbase * std::sin(alpha) / std::hypot(to.x, to.z));
    truck.set_steering(std::clamp(turn * 57.29578f / 30.0f, -1.0f, 1.0f));
    truck.throttle = std::clamp(0.5f * (cruise - truck.speed), 0.0f, 1.0f);
    truck.service_brake = truck.speed > cruise + 1.0f ? 0.3f : 0.0f;
}

// The engine as the map tool sets it up over the staged folder: the memory
// server and render guard, the model and map classes, the loaders, the
// resource ties and the generic effects; a game controller with the
// definitions loaded and the sample cities.
class sample_world : public testing::Test {
protected:
    void SetUp() override
    {
        engine_.emplace(staged_data(), 64u << 20, context_);
        register_model_unit_types(1);
        register_gamesup_unit_types(1);
        register_unit_type(engine_->bank(), &base_ctrl_u::descriptor);
        for (const unit_descriptor_t* descriptor : career_unit_types())
            register_unit_type(engine_->bank(), descriptor);
        register_unit_type(engine_->bank(), &game_data_u::descriptor);
        register_unit_type(engine_->bank(), &parked_car_u::descriptor);
        register_unit_type(engine_->bank(), &effect_trigger_u::descriptor);
        effect_manager_add_directory("/effect/generic");
        // The game's effects: the road surfaces and those the resource
        // server keeps for the buildings.
        start_game_effects();
        model_loaders_ = make_model_loaders(current_memory_manager());
        kdop_loader_ = make_kdop_loader(current_memory_manager());
        controller_.move_assign(create_default_unit<base_ctrl_u>());
        controller_->load_resources(true);
        ASSERT_TRUE(load_filtered_unit_array("/def/city/sample_cities.kul", cities_));
    }
    void TearDown() override
    {
        if (controller_)
            release_the_map();
        controller_.reset();
        cities_.clear();
        run_deferred_unit_destruction();
        kdop_loader_.reset();
        model_loaders_.reset();
        engine_->stop_processes();
        // The next test registers the layer's types and variables again.
        register_gamesup_unit_types(2);
        register_model_unit_types(2);
        run_deferred_unit_destruction();
        engine_.reset();
    }

    void expect_no_complaint() const
    {
        EXPECT_EQ(log_.above_info(), std::vector<std::string>{});
    }

    bool load_sample_map()
    {
        // The crossroads places its traffic lights while it loads, in the
        // map's physics world (the game's controller starts it first).
        if (!controller_->physics_scene) {
            controller_->physics_server = create_ode_physics_server();
            controller_->physics_scene = controller_->physics_server->create_scene(1.0f);
        }
        std::unique_ptr<file_t> file = fs_open_read("/map/sample.mbd");
        return file && controller_->load_map(file.get(), nullptr);
    }

    void start_game_effects()
    {
        if (!effects_started_)
            game_effects_init();
        effects_started_ = true;
    }

    node_item_u* node_at(float x, float z) const
    {
        for (uint32_t i = 0; i < controller_->nodes.count(); ++i) {
            node_item_u* node = controller_->nodes.at(i);
            const vec3_t at = node->position_metres();
            if (std::fabs(at.x - x) < 0.01f && std::fabs(at.z - z) < 0.01f && at.y == 0.0f)
                return node;
        }
        return nullptr;
    }

    // The road whose curve passes nearest to the start placement (it starts
    // in a lane, off the curve), and that distance.
    core_road_item_u* road_of_start(float& distance) const
    {
        const vec3_t start = controller_->start_placement.position;
        core_road_item_u* nearest = nullptr;
        distance = 1e9f;
        for (uint32_t i = 0; i < controller_->items.count(); ++i) {
            auto* road = dynamic_cast<core_road_item_u*>(controller_->items.at(i));
            vec3_t point, tangent;
            if (!road || !road->has_curve())
                continue;
            road->nearest_parameter(start, point, tangent);
            if (vec3_length(point - start) < distance) {
                distance = vec3_length(point - start);
                nearest = road;
            }
        }
        return nearest;
    }

    // The right-hand lane (2.25 m right of the centre line) of the loop:
    // its sixteen roads from the crossroads' east node, then straight
    // across the crossroads back to it.
    lane_path_t loop_lane() const
    {
        lane_path_t lane;
        node_item_u* const l16 = node_at(-15, 150);
        for (node_item_u* node = node_at(15, 150); node && node != l16;) {
            auto* road = dynamic_cast<core_road_item_u*>(node->forward_item.get());
            if (!road)
                break;
            for (int k = 0; k < 32; ++k) {
                vec3_t point, tangent;
                road->point_and_tangent(float(k) / 32.0f, point, tangent);
                lane.add(point + vec3_t{-tangent.z, 0.0f, tangent.x} * 2.25f);
            }
            node = road->end_node();
        }
        lane.add(l16->position_metres() + vec3_t{0.0f, 0.0f, 2.25f});
        lane.close();
        return lane;
    }

    // What the game has loaded when a map builds: its effects (the road and
    // water materials use them), the hookups, the substances with the
    // game's collision groups and a physics scene on the controller whose
    // table lets the ground probe (24) see the ground groups and keeps a
    // vehicle's own groups apart; then the sample map with every segment
    // built (visual step, second pass, collision).
    bool build_the_map()
    {
        start_game_effects();
        if (!test::load_world_tables(hookups_, materials_))
            return false;
        controller_->physics_server = create_ode_physics_server();
        controller_->physics_scene = controller_->physics_server->create_scene(1.0f);
        physics_scene_t& scene = *controller_->physics_scene;
        scene.set_steps_per_second(60);
        scene.set_gravity({0.0f, -9.81f, 0.0f});
        const float friction[5] = {0.0f, 80.0f, 30.0f, 10.0f, 10.0f};
        for (uint32_t i = 0; i < 5; ++i)
            scene.set_material(i, {0.0f, friction[i], 0.0f});
        for (const auto& pair : {std::pair{1u, 1u}, {1u, 3u}, {1u, 5u}, {3u, 5u}, {5u, 5u}})
            set_pair(pair.first, pair.second, false);
        for (uint32_t g = 0; g < physics_group_count; ++g)
            set_pair(24, g, g >= 13 && g <= 21);
        if (!load_sample_map())
            return false;
        const std::vector<kdop_segment_item_u*> items = test::prepare_every_segment(*controller_.get());
        if (items.empty())
            return false;
        for (kdop_segment_item_u* item : items) {
            item->build_collision();
            if (!(item->get_segment()->flags & SEGF_collision))
                return false;
            segments_.push_back(item->get_segment());
        }
        return true;
    }

    void release_the_map()
    {
        segments_.clear();
        controller_->free_all_segments();
        controller_->physics_scene.reset();
        controller_->physics_server.reset();
        if (materials_) {
            materials_.reset();
            release_substances();
        }
        hookups_.clear();
        if (effects_started_)
            game_effects_shutdown();
        effects_started_ = false;
    }

    void set_pair(uint32_t a, uint32_t b, bool collide)
    {
        physics_scene_t& scene = *controller_->physics_scene;
        scene.collision_table[a * physics_group_count + b] = collide;
        scene.collision_table[b * physics_group_count + a] = collide;
    }

    // The group of the ground a probe straight down finds, -1 for none.
    int32_t ground_group(float x, float z) const
    {
        physics_ray_collision_t hit;
        if (!controller_->physics_scene->query_ray_closest(24, {x, 10.0f, z}, {0.0f, -1.0f, 0.0f}, 20.0f, hit) ||
            !hit.shape)
            return -1;
        return int32_t(hit.shape->group);
    }

    test::recording_handler_t log_;
    test::null_render_context_t context_;
    std::optional<test::engine_scene_t> engine_;
    std::unique_ptr<extension_loader_set_t> model_loaders_;
    std::unique_ptr<extension_loader_set_t> kdop_loader_;
    owner_ptr_t<base_ctrl_u> controller_;
    owner_array_t<city_data_u> cities_;
    std::vector<segment_t*> segments_;  // the pool's, one an item
    owner_array_t<unit_base_t> hookups_;
    std::unique_ptr<game_materials_t> materials_;
    bool effects_started_ = false;
};

// Every kind of definition is there, the road looks of the map among them,
// and every model a definition names loads.
TEST_F(sample_world, the_definitions_load_without_a_complaint)
{
    const core_resource_server_u& server = *controller_->resource_server.get();
    ASSERT_NE(server.road.get(), nullptr);
    EXPECT_NE(find_unit_by_name("road.two_lane"), nullptr);
    EXPECT_NE(find_unit_by_name("road.oneway_2"), nullptr);
    // The painted lines and the cracks are material ties.
    for (const resource_unit_u* tied : {server.road->road_lines.get(), server.road->road_cracks.get()}) {
        ASSERT_NE(tied, nullptr);
        EXPECT_TRUE(unit_class_is_kind_of(tied, &material_u::descriptor));
    }
    EXPECT_NE(server.terrain_materials.get(), nullptr);
    EXPECT_NE(server.overlay.get(), nullptr);
    EXPECT_NE(server.detail_vegetation.get(), nullptr);
    EXPECT_NE(server.live_streams.get(), nullptr);
    const struct {
        const char* kind;
        uint32_t count;
    } lists[] = {{"terrain profiles", server.terrain_profiles.count()},
                 {"railings", server.railings.count()},
                 {"building models", server.building_models.count()},
                 {"building schemes", server.building_schemes.count()},
                 {"models", server.model_defs.count()},
                 {"prefabs", server.prefab_models.count()},
                 {"signs", server.sign_models.count()},
                 {"traffic lights", server.tr_lights_models.count()},
                 {"vegetation models", server.vegetation_models.count()},
                 {"vegetation sets", server.vegetation_sets.count()},
                 {"detail vegetation", server.detail_vegetation_defs.count()},
                 {"hinges", server.hinge_models.count()},
                 {"stamps", server.stamps.count()},
                 {"movers", server.mover_models.count()},
                 {"animated models", server.animated_models.count()},
                 {"sound items", server.sound_items.count()}};
    for (const auto& list : lists)
        EXPECT_GT(list.count, 0u) << list.kind;
    ASSERT_EQ(server.road_transition_textures.count(), 3u);
    for (uint32_t slot = 0; slot < 3; ++slot)
        EXPECT_NE(server.road_transition_textures[slot].get(), nullptr) << slot;
    EXPECT_GT(server.stamps.at(0)->values.count(), 0u);

    // One definition has no model on purpose: the editor leaves it out.
    uint32_t without_model = 0;
    for (uint32_t i = 0; i < server.model_defs.count(); ++i)
        without_model += server.model_defs.at(i)->model_desc.get() == nullptr;
    EXPECT_EQ(without_model, 1u);
    for (uint32_t i = 0; i < server.prefab_models.count(); ++i) {
        EXPECT_NE(server.prefab_models.at(i)->model_desc.get(), nullptr) << i;
        EXPECT_NE(server.prefab_models.at(i)->prefab_desc.get(), nullptr) << i;
    }
    for (uint32_t i = 0; i < server.building_models.count(); ++i)
        EXPECT_NE(server.building_models.at(i)->model_desc.get(), nullptr) << i;
    for (uint32_t i = 0; i < server.hinge_models.count(); ++i)
        EXPECT_NE(server.hinge_models.at(i)->model_desc.get(), nullptr) << i;
    for (uint32_t i = 0; i < server.mover_models.count(); ++i)
        EXPECT_NE(server.mover_models.at(i)->model_desc.get(), nullptr) << i;
    for (uint32_t i = 0; i < server.animated_models.count(); ++i) {
        const animated_model_data_u* animated = server.animated_models.at(i);
        EXPECT_NE(animated->model.get(), nullptr) << i;
        EXPECT_NE(animated->collision.get(), nullptr) << i;
        EXPECT_NE(animated->animation.get(), nullptr) << i;
        // Its model runs its animation.
        model_object_u* object = animated->model ? animated->model->create_object(0, 0, model_packet_map_t{}, false)
                                                 : nullptr;
        ASSERT_NE(object, nullptr) << i;
        EXPECT_GE(object->start_animation(animated->animation.get(), 1.0f), 0) << i;
        destroy_unit(object);
    }
    expect_no_complaint();
}

// The loop of sixteen roads closed by the crossroads, the two short roads
// to the cities, and the start placement: everything the tool wrote reads
// back, and a save gives the file's bytes again.
TEST_F(sample_world, the_sample_map_loads_whole)
{
    ASSERT_TRUE(load_sample_map());
    ASSERT_EQ(controller_->items.count(), 50u);
    ASSERT_EQ(controller_->nodes.count(), 60u);

    uint32_t roads = 0, town_roads = 0, prefabs = 0, cities = 0, activation_items = 0;
    const road_look_u* two_lane = dynamic_cast<const road_look_u*>(find_unit_by_name("road.two_lane"));
    // The two roads into the towns put the truck in a city.
    const road_look_u* town_lane = dynamic_cast<const road_look_u*>(find_unit_by_name("road.town_lane"));
    ASSERT_NE(town_lane, nullptr);
    EXPECT_EQ(town_lane->area_flags, 0x1000000u);
    EXPECT_EQ(two_lane->area_flags, 0u);
    for (uint32_t i = 0; i < controller_->items.count(); ++i) {
        kdop_item_u* item = controller_->items.at(i);
        // The stored bounds are what the view finds an item by: each holds
        // its first node (the barrier's once were empty, so it never showed).
        if (const node_item_u* first = item->get_node_count() ? item->get_node(0) : nullptr) {
            const vec3_t at = first->position_metres();
            const float point[3] = {at.x, at.y, at.z};
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_LE(item->bounds.minima[axis], point[axis] + 0.01f) << i << " " << item->get_type_name();
                EXPECT_GE(item->bounds.maxima[axis], point[axis] - 0.01f) << i << " " << item->get_type_name();
            }
        }
        if (auto* road = dynamic_cast<core_road_item_u*>(item)) {
            ++roads;
            // The game's factory makes its own class of every map item.
            EXPECT_EQ(road->get_descriptor(), &road_item_u::descriptor) << i;
            town_roads += road->look.get() == town_lane;
            EXPECT_TRUE(road->look.get() == two_lane || road->look.get() == town_lane) << i;
            ASSERT_NE(road->start_node(), nullptr) << i;
            ASSERT_NE(road->end_node(), nullptr) << i;
            EXPECT_EQ(road->start_node()->forward_item.get(), road) << i;
            EXPECT_EQ(road->end_node()->backward_item.get(), road) << i;
        } else if (dynamic_cast<core_prefab_item_u*>(item)) {
            ++prefabs;
            EXPECT_EQ(item->get_descriptor(), &prefab_item_u::descriptor) << i;
        } else if (dynamic_cast<city_item_u*>(item)) {
            ++cities;
        } else if (dynamic_cast<activation_item_u*>(item)) {
            ++activation_items;
        }
    }
    EXPECT_EQ(roads, 20u);
    EXPECT_EQ(town_roads, 2u);
    EXPECT_EQ(prefabs, 1u);
    EXPECT_EQ(cities, 2u);
    // The depots of all six locations among them.
    EXPECT_EQ(activation_items, 16u);
    // The crossroads' spawn point made a gas station at its north-east
    // corner, right after the crossroads.
    const auto* spawned = dynamic_cast<const services_item_u*>(controller_->items.at(21));
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->item_flags, 0x80000000u);
    EXPECT_EQ(spawned->node.get(), node_at(12, 162));
    // The gas station beside the loop, the two depots linked by their
    // names, and the parking place of three nodes.
    const auto* station = dynamic_cast<const services_item_u*>(controller_->items.at(33));
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->kind(), services_item_u::gas_station);
    EXPECT_EQ(station->node.get(), node_at(150, 158));
    // Its neighbour 150 m along the loop, which the road map merges with it.
    const auto* second = dynamic_cast<const services_item_u*>(controller_->items.at(34));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->node.get(), node_at(300, 158));
    for (const char* depot : {"depot_a", "depot_b"}) {
        const auto* link = dynamic_cast<const kdop_link_u*>(find_unit_by_name(kdop_link_u::link_name(depot).c_str()));
        ASSERT_NE(link, nullptr) << depot;
        EXPECT_EQ(link->linked_item_type(), uint32_t(KIT_mission_point)) << depot;
    }
    const auto* parking = dynamic_cast<const parking_item_u*>(controller_->items.at(47));
    ASSERT_NE(parking, nullptr);
    EXPECT_EQ(parking->get_node_count(), 3u);
    EXPECT_NE(find_unit_by_name("kdop_link.parking.square"), nullptr);
    // The barrier on the road into Velden with its trigger 40 m before it.
    const auto* barrier = dynamic_cast<const animated_model_item_u*>(controller_->items.at(48));
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(barrier->definition.get(), find_unit_by_name("anim_model.barrier"));
    ASSERT_EQ(barrier->get_node_count(), 2u);
    EXPECT_EQ(barrier->get_node(0), node_at(6, 80));
    EXPECT_EQ(barrier->get_node(1), node_at(2, 120));

    // The crossroads' nodes, in map order from the loop's last node.
    auto* crossroads = dynamic_cast<core_prefab_item_u*>(controller_->items.at(20));
    ASSERT_NE(crossroads, nullptr);
    ASSERT_EQ(crossroads->get_node_count(), 4u);
    node_item_u* const l0 = node_at(15, 150);
    node_item_u* const l16 = node_at(-15, 150);
    node_item_u* const inner_gate = node_at(0, 135);
    node_item_u* const outer_gate = node_at(0, 165);
    EXPECT_EQ(crossroads->get_node(0), l16);
    EXPECT_EQ(crossroads->get_node(1), inner_gate);
    EXPECT_EQ(crossroads->get_node(2), l0);
    EXPECT_EQ(crossroads->get_node(3), outer_gate);
    EXPECT_EQ(l16->forward_item.get(), crossroads);
    EXPECT_EQ(l0->backward_item.get(), crossroads);
    // Its traffic lights: one at each of its four entries.
    EXPECT_TRUE(crossroads->item_flags & PREFAB_traffic_lights);
    crossroads->place_signs_and_lights();
    EXPECT_EQ(crossroads->traffic_lights.count(), 4u);

    // Following the loop's roads from L0 in driving order, and across the
    // crossroads from L16, comes back to L0 after 2.11 km.
    // The straights are 1,170 m (a road's length is the engine's estimate, a
    // sum of chords along its curve); an arc of 45 degrees is a road's curve
    // between its nodes, whose handles lie a third of the length along their
    // directions: longer than its chord of 114.81 m, shorter than the
    // circle's 117.81 m.
    node_item_u* at = l0;
    float straights = 0.0f;
    uint32_t arcs = 0;
    for (int step = 0; step < 16; ++step) {
        auto* road = dynamic_cast<core_road_item_u*>(at->forward_item.get());
        ASSERT_NE(road, nullptr) << step;
        const vec3_t from = road->start_node()->direction;
        const vec3_t to = road->end_node()->direction;
        if (std::fabs(from.x - to.x) < 1e-6f && std::fabs(from.z - to.z) < 1e-6f) {
            straights += road->length;
        } else {
            ++arcs;
            EXPECT_GT(road->length, 114.81f) << step;
            EXPECT_LT(road->length, 117.81f) << step;
        }
        at = road->end_node();
    }
    EXPECT_EQ(at, l16);
    EXPECT_NEAR(straights, 1170.0f, 0.5f);
    // Trees stand on both sides of every loop road.
    const unit_t* trees = find_unit_by_name("veg.trees");
    ASSERT_NE(trees, nullptr);
    for (node_item_u* node = l0; node != l16;) {
        auto* road = static_cast<core_road_item_u*>(node->forward_item.get());
        EXPECT_EQ(static_cast<unit_t*>(road->left.vegetation[0].get()), trees);
        EXPECT_EQ(static_cast<unit_t*>(road->right.vegetation[0].get()), trees);
        node = road->end_node();
    }
    EXPECT_EQ(arcs, 8u);
    EXPECT_NEAR(at->direction.x, 1.0f, 1e-5f);

    const struct {
        float z;
        const char* city;
    } ends[] = {{35, "city.velden"}, {265, "city.morast"}};
    for (const auto& end : ends) {
        node_item_u* node = node_at(0, end.z);
        ASSERT_NE(node, nullptr) << end.city;
        auto* city = dynamic_cast<city_item_u*>(node->forward_item.get());
        ASSERT_NE(city, nullptr) << end.city;
        ASSERT_NE(city->city.get(), nullptr) << end.city;
        EXPECT_EQ(static_cast<unit_t*>(city->city.get()), find_unit_by_name(end.city));
        // The road into the city carries its city board.
        auto* road = dynamic_cast<core_road_item_u*>(node->backward_item.get());
        ASSERT_NE(road, nullptr) << end.city;
        ASSERT_EQ(road->signs.count(), 1u) << end.city;
        const sign_item_u* board = road->signs.at(0);
        EXPECT_EQ(static_cast<unit_t*>(board->definition.get()), find_unit_by_name("sign.city_board"));
        char label[token_t::text_capacity];
        token_t::to_string(board->boards[0].first_text, label);
        EXPECT_STREQ(label, end.city + 5) << "the city's name after \"city.\"";
    }

    // A gate by the road to Morast, and a mover beside it that bounces and
    // waits by day and night.
    core_hinge_item_u* gate = nullptr;
    mover_item_u* mover = nullptr;
    for (uint32_t i = 0; i < controller_->items.count(); ++i) {
        if (!gate)
            gate = dynamic_cast<core_hinge_item_u*>(controller_->items.at(i));
        if (!mover)
            mover = dynamic_cast<mover_item_u*>(controller_->items.at(i));
    }
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(static_cast<unit_t*>(gate->definition.get()), find_unit_by_name("hinge.gate"));
    EXPECT_EQ(gate->node.get(), node_at(-6, 200));
    EXPECT_EQ(gate->angle_b, 90.0f);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(static_cast<unit_t*>(mover->definition.get()), find_unit_by_name("mover.barrier"));
    EXPECT_EQ(mover->item_flags, uint32_t(MOVER_by_day | MOVER_by_night | MOVER_bounce));
    ASSERT_EQ(mover->nodes.count(), 2u);
    EXPECT_EQ(mover->nodes[1].get(), node_at(20, 240));
    ASSERT_EQ(mover->lengths.count(), 1u);
    EXPECT_EQ(mover->lengths[0], 50.0f);

    const placement_t& start = controller_->start_placement;
    EXPECT_EQ(start.position.x, 75.0f);
    EXPECT_EQ(start.position.y, 0.0f);
    EXPECT_EQ(start.position.z, -152.25f);
    EXPECT_EQ(start.orientation.w, 0.7071068f);
    EXPECT_EQ(start.orientation.x, 0.0f);
    EXPECT_EQ(start.orientation.y, 0.7071068f);
    EXPECT_EQ(start.orientation.z, 0.0f);
    expect_no_complaint();

    // The shipped file is the controller's own save, then the editor's block
    // with its cameras over the start, as the editor would save the map.
    mem_file_t saved;
    ASSERT_TRUE(controller_->save_map(&saved));
    ASSERT_TRUE(write_editor_block(&saved, {75.0f, top_camera_u::height_at_zoom(0.2f), -152.25f}, 0.2f, 30.0f));
    const std::string written = test::read_text_file(staged_data() + "/map/sample.mbd");
    EXPECT_EQ(test::file_bytes(saved), std::vector<uint8_t>(written.begin(), written.end()));
}

// Beside the road into Velden: a village row of houses on its east side and
// a terrace of row houses (the alternate layout) on its west; two trees
// and a street lamp by the city. The rows were generated by the map tool
// and fill their curves by the overshoot rule; the lamp's flare hangs
// under the model item.
TEST_F(sample_world, the_buildings_rows_and_the_models_stand_beside_the_city_road)
{
    ASSERT_TRUE(load_sample_map());
    const core_resource_server_u& server = *controller_->resource_server.get();
    std::vector<buildings_item_u*> rows;
    std::vector<model_item_u*> models;
    for (uint32_t i = 0; i < controller_->items.count(); ++i) {
        if (auto* row = dynamic_cast<buildings_item_u*>(controller_->items.at(i)))
            rows.push_back(row);
        if (auto* model = dynamic_cast<model_item_u*>(controller_->items.at(i)))
            models.push_back(model);
    }
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(models.size(), 3u);

    // Two rows along the road into Velden, and one across each town road's
    // dead end, from beyond one guard rail to beyond the other.
    const struct {
        const char* scheme;
        const char* model;
        float from_x, from_z;
        float to_x, to_z;
        bool alternate;
    } expected_rows[] = {{"bld_scheme.village", "bld_model.house", 15, 120, 15, 50, false},
                         {"bld_scheme.terrace", "bld_model.row_house", -15, 52, -15, 120, true},
                         {"bld_scheme.village", "bld_model.house", -8, 29, 8, 29, false},
                         {"bld_scheme.village", "bld_model.house", 8, 271, -8, 271, false}};
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& e = expected_rows[r];
        SCOPED_TRACE(r);
        const buildings_item_u& row = *rows[r];
        EXPECT_EQ(static_cast<unit_t*>(row.scheme.get()), find_unit_by_name(e.scheme));
        EXPECT_EQ(row.get_node(0), node_at(e.from_x, e.from_z));
        EXPECT_EQ(row.get_node(1), node_at(e.to_x, e.to_z));
        EXPECT_NEAR(row.length, std::hypot(e.to_x - e.from_x, e.to_z - e.from_z), 0.01f);
        ASSERT_GE(row.buildings.size(), 2u);
        auto* model = dynamic_cast<building_model_u*>(find_unit_by_name(e.model));
        ASSERT_NE(model, nullptr);
        for (uint32_t entry : row.buildings) {
            ASSERT_LT(entry & 0xFF, server.building_models.count());
            EXPECT_EQ(server.building_models.at(entry & 0xFF), model);
        }
        // Plain rows carry a variation a building and their look bytes (one
        // look, so 0); alternate rows neither.
        EXPECT_EQ(row.variations.size(), e.alternate ? 0u : row.buildings.size());
        // The last building overshoots by no more than 0.65 of its width,
        // and no building that fits is left out. A load measures no model.
        model->prepare();
        const float total = row.length / row.stretch;
        EXPECT_LE(total, row.length + 0.65f * std::max(model->width, model->center_length));
        EXPECT_GT(total, row.length - std::max(model->width, model->center_length));
    }

    const struct {
        const char* definition;
        float x;
        float z;
        float heading;
    } expected_models[] = {{"model.tree", 10, 25, 0}, {"model.tree", -10, 25, 0}, {"model.lamp", -6, 40, -90}};
    for (size_t m = 0; m < models.size(); ++m) {
        const auto& e = expected_models[m];
        SCOPED_TRACE(m);
        model_item_u& model = *models[m];
        EXPECT_EQ(static_cast<unit_t*>(model.definition.get()), find_unit_by_name(e.definition));
        ASSERT_EQ(model.get_node(0), node_at(e.x, e.z));
        EXPECT_EQ(model.get_node(0)->forward_item.get(), &model);
        EXPECT_EQ(model.rotation.y, e.heading);
        EXPECT_EQ(model.placement.position.x, e.x) << "placed after the load";
        EXPECT_EQ(model.look, model.definition->model_desc->get_look_name(0));
    }

    // The lamp's locator names the shipped street lamp.
    owner_array_t<unit_base_t> hookups;
    ASSERT_TRUE(load_unit_directory(hookups, &unit_t::descriptor, "/unit/hookup"));
    model_item_u& lamp = *models[2];
    model_template_u* shape = controller_->resource_server->get_model_def_template(lamp.look, lamp.definition.get());
    ASSERT_NE(shape, nullptr);
    lamp.create_hookups(shape, lamp.scale);
    ASSERT_EQ(lamp.hookups.count(), 1u);
    EXPECT_TRUE(unit_class_is_kind_of(lamp.hookups.at(0), &flare_lamp_u::descriptor));
    lamp.hookups.clear();
    expect_no_complaint();
}

// The main menu's camera flies to and fro between its path's points behind
// the menu. Once its path crossed the village row, and the roofs and walls
// filled the screen for half the flight; no point of any location's flight
// may stand over a row of buildings.
TEST_F(sample_world, every_menu_camera_flies_clear_of_the_buildings)
{
    ASSERT_TRUE(load_sample_map());
    std::vector<const kdop_bounds_t*> rows;
    for (uint32_t i = 0; i < controller_->items.count(); ++i)
        if (auto* row = dynamic_cast<buildings_item_u*>(controller_->items.at(i))) {
            row->update_bounds(true);
            rows.push_back(&row->bounds);
        }
    ASSERT_EQ(rows.size(), 4u);

    resource_server_u* server = game_resource_server(*controller_.get());
    ASSERT_NE(server, nullptr);
    uint32_t flights = 0;
    for (uint32_t l = 0; l < server->locations.count(); ++l) {
        const location_u& location = *server->locations.at(l);
        SCOPED_TRACE(l);
        const uint32_t points = location.menu_cam_pos.count();
        if (points < 2)
            continue;
        ++flights;
        for (uint32_t p = 0; p < points; ++p) {
            const vec3_t from = location.menu_cam_pos[p];
            const vec3_t to = location.menu_cam_pos[(p + 1) % points];
            for (int step = 0; step <= 100; ++step) {
                const vec3_t at = vec3_t::lerp(from, to, float(step) / 100.0f);
                for (const kdop_bounds_t* row : rows)
                    EXPECT_FALSE(at.x >= row->minima[0] && at.x <= row->maxima[0] && at.z >= row->minima[2] &&
                                 at.z <= row->maxima[2])
                        << "over a row at " << at.x << ", " << at.z;
            }
        }
    }
    EXPECT_GE(flights, 1u);
}

// From one city to the other: the two short roads of 100 m and the
// crossroads' edge of 15 + 15 m through its centre.
// The loop road from L1 to L2 grows roadside trees on both sides and a
// forest edge in the right side's third slot, which the truck collides
// with: built through both passes with the vegetation detail on, its trees
// come as far pieces, as near pieces of both groups ("high" near the camera,
// "low" away from it), as shadows and as collision boxes, and grass tufts
// grow on its verges. The crossroads plants the forest edge on the corners
// of its "veg_corners" part, every tree near.
TEST_F(sample_world, the_loop_road_plants_its_trees_near_and_far)
{
    ASSERT_TRUE(load_sample_map());
    cvar_t detail{};
    cvar_t* registered = find_cvar("g_detail_veg");
    if (!registered) {
        std::strcpy(detail.name, "g_detail_veg");
        std::strcpy(detail.default_text, "2");
        cvar_register(&detail, false);
        registered = &detail;
    }
    ASSERT_TRUE(cvar_set_value(registered, "2"));
    // What the controller's start holds: the pattern (the road surfaces'
    // effects are the fixture's).
    vegetation_pattern_tree_build();
    node_item_u* l1 = node_at(150, 150);
    ASSERT_NE(l1, nullptr);
    auto* road = dynamic_cast<core_road_item_u*>(l1->forward_item.get());
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(static_cast<unit_t*>(road->right.vegetation[2].get()), find_unit_by_name("veg.forest"));
    EXPECT_TRUE(road->item_flags & 0x1000);  // the right side's trees collide
    {
        segment_t segment;
        segment.owner.assign(road);
        for (int step = 0; step < 64 && !(segment.flags & SEGF_second_pass_done); ++step) {
            segment.wait_for_job();
            ASSERT_TRUE(segment.flags & SEGF_visual_done ? segment.build_second_pass(road)
                                                         : segment.build_visual(road));
        }
        ASSERT_TRUE(segment.flags & SEGF_second_pass_done);
        uint32_t far = 0, near = 0, near_far = 0, detail = 0, shadow = 0;
        for (const segment_data_t& piece : segment.pieces) {
            far += piece.flags == 0x9 ? piece.vertices.count() : 0;
            near += piece.flags == 0x83 ? piece.vertices.count() : 0;
            near_far += piece.flags == 0x101 ? piece.vertices.count() : 0;
            detail += piece.flags == 0x43 ? piece.vertices.count() : 0;
            shadow += piece.flags == 0x13 ? piece.vertices.count() : 0;
            if ((piece.flags == 0x9 || piece.flags == 0x83 || piece.flags == 0x101) && piece.vertices.count()) {
                EXPECT_NE(piece.proto.get(), nullptr);
            }
        }
        EXPECT_GT(far, 0u);
        EXPECT_GT(near, 0u);
        EXPECT_GT(near_far, 0u);
        EXPECT_GT(segment.collision_boxes.count(), 0u);
        // Grass tufts on the verge grass (the detail cells name "dveg.grass").
        EXPECT_GT(detail, 0u);
        // The near trees' shadows, projected onto the collected surfaces.
        EXPECT_GT(shadow, 0u);
    }
    {
        core_prefab_item_u* crossroads = nullptr;
        for (uint32_t i = 0; i < controller_->items.count() && !crossroads; ++i)
            crossroads = dynamic_cast<core_prefab_item_u*>(controller_->items.at(i));
        ASSERT_NE(crossroads, nullptr);
        ASSERT_EQ(crossroads->vegetation.size(), 1u);
        segment_t segment;
        segment.owner.assign(crossroads);
        for (int step = 0; step < 64 && !(segment.flags & SEGF_second_pass_done); ++step) {
            segment.wait_for_job();
            ASSERT_TRUE(segment.flags & SEGF_visual_done ? segment.build_second_pass(crossroads)
                                                         : segment.build_visual(crossroads));
        }
        ASSERT_TRUE(segment.flags & SEGF_second_pass_done);
        uint32_t near = 0, far = 0;
        for (const segment_data_t& piece : segment.pieces) {
            near += piece.flags == 0x83 ? piece.vertices.count() : 0;
            far += piece.flags == 0x9 ? piece.vertices.count() : 0;
        }
        EXPECT_GT(near, 0u);
        EXPECT_EQ(far, 0u);
    }
    if (registered == &detail)
        cvar_unregister(&detail);
    vegetation_pattern_tree_free();
    expect_no_complaint();
}

TEST_F(sample_world, the_route_between_the_cities_crosses_the_crossroads)
{
    ASSERT_TRUE(load_sample_map());
    std::vector<node_item_u*> path;
    const float length = controller_->find_route(node_at(0, 35), node_at(0, 265), path);
    EXPECT_NEAR(length, 230.0f, 0.05f);
    EXPECT_EQ(path.size(), 4u);
}

// The environment on the shipped weather: every hour of both weathers has
// its profile, the three sun models load, and both sky layers show with
// their animation running.
TEST_F(sample_world, the_environment_loads_the_weather_suns_and_sky)
{
    owner_ptr_t<core_environment_u> environment;
    environment.move_assign(create_default_unit<core_environment_u>());
    environment->load();
    for (uint32_t hour = 0; hour < core_environment_u::hours_per_day; ++hour) {
        EXPECT_NE(environment->fine_profile(hour), nullptr) << hour;
        EXPECT_NE(environment->bad_profile(hour), nullptr) << hour;
    }
    EXPECT_NE(environment->environment_data.get(), nullptr);
    EXPECT_NE(environment->sun.get(), nullptr);
    EXPECT_NE(environment->sun_halo.get(), nullptr);
    EXPECT_NE(environment->sun_overbright.get(), nullptr);
    // The weather's moon beside the sun.
    for (const char* moon :
         {"/model/skybox/moon.zmd", "/model/skybox/moon_halo.zmd", "/model/skybox/moon_shine.zmd"}) {
        resource_tie_t<model_desc_u> desc(load_model_desc(moon));
        ASSERT_NE(desc.get(), nullptr) << moon;
        model_template_u* made = desc->create_template(0, 0, false);
        EXPECT_NE(made, nullptr) << moon;
        if (made)
            destroy_unit(made);
    }
    for (model_object_u* sky : {environment->sky_background.get(), environment->sky_foreground.get()}) {
        ASSERT_NE(sky, nullptr);
        ASSERT_EQ(sky->anim_slots.count(), 1u);
        EXPECT_TRUE(sky->anim_slots[0].in_use);
    }
    expect_no_complaint();
}

// Every hookup a shipped model's locator names is a unit of the shipped
// hookup files, and those load without a complaint.
TEST_F(sample_world, every_locator_names_a_shipped_hookup)
{
    owner_array_t<unit_base_t> hookups;
    ASSERT_TRUE(load_unit_directory(hookups, &unit_t::descriptor, "/unit/hookup"));
    EXPECT_GT(hookups.count(), 0u);
    uint32_t named = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(staged_data() + "/model")) {
        const std::string path = "/" + std::filesystem::relative(entry.path(), staged_data()).string();
        // The model tests' fixtures name hookups of their own.
        if (entry.path().extension() != ".zmg" || path.starts_with("/model/test/"))
            continue;
        resource_tie_t<model_geom_u> geometry(load_model_geom(path.c_str()));
        ASSERT_TRUE(geometry) << path;
        for (uint32_t i = 0; i < geometry->get_locator_count(); ++i) {
            const std::string hookup = geometry->get_locator_hookup(i);
            if (hookup.empty())
                continue;
            ++named;
            EXPECT_NE(find_unit_by_name(hookup.c_str()), nullptr) << path << ": " << hookup;
        }
    }
    EXPECT_GT(named, 0u);
    expect_no_complaint();
}

// The game's tuning file gives the start fuel and keeps the rest built in;
// the default location's loading file counts its steps; the hookups read
// after /unit/hookup and the trees' leaves load as the game process reads
// them.
TEST_F(sample_world, the_game_data_and_the_other_unit_folders_load)
{
    register_unit_type(engine_->bank(), &loading_count_data_u::descriptor);
    owner_ptr_t<game_data_u> data;
    data.move_assign(load_unit_tree<game_data_u>(game_data_u::path));
    ASSERT_NE(data.get(), nullptr);
    EXPECT_FLOAT_EQ(data->start_fuel_min, 0.4f);
    EXPECT_FLOAT_EQ(data->start_fuel_max, 0.9f);
    EXPECT_EQ(data->interior_fov, 65.0f);
    EXPECT_FLOAT_EQ(data->blinker_auto_off_limit, 0.7f);
    EXPECT_EQ(data->interior_sound_att, 0.5f);
    // The home location open from the start, then one more location for
    // each threshold of the career's points.
    EXPECT_EQ(data->unlock_limit.count(), 6u);
    EXPECT_EQ(data->unlock_limit[1], 100u);
    owner_ptr_t<loading_count_data_u> steps;
    steps.move_assign(load_unit_tree<loading_count_data_u>("/def/loading_default.kul"));
    ASSERT_NE(steps.get(), nullptr);
    EXPECT_EQ(steps->load_count, 46u);

    // The game process reads the three folders once, whichever controller
    // asks first; a unit of each folder is found by its name.
    auto* game = new core_game_proc_t;
    game->preload_directory_units();
    const uint32_t read = game->directory_units.count();
    ASSERT_GT(read, 0u);
    const unit_base_t* first = game->directory_units[0].get();
    game->preload_directory_units();
    EXPECT_EQ(game->directory_units.count(), read);
    EXPECT_EQ(game->directory_units[0].get(), first);
    EXPECT_NE(find_unit_by_name("hookup.animated.waving"), nullptr);
    auto* leaves = dynamic_cast<tree_leaf_u*>(find_unit_by_name("hookup.tree.leaves"));
    ASSERT_NE(leaves, nullptr);
    ASSERT_NE(leaves->model.get(), nullptr);
    EXPECT_NE(leaves->model->get_desc(), nullptr);
    EXPECT_NE(dynamic_cast<flare_blink_u*>(find_unit_by_name("hookup.flare.warning")), nullptr);
    delete game;
    expect_no_complaint();
}

// Each sample timetable fills one day, so its slots stand at the same hours
// every day; and its lit weathers fall inside the default location's daylight
// (06:00 to 20:00): a day slot still in force at 22:00 would light the night.
TEST_F(sample_world, every_sample_weather_timetable_fills_a_day_lit_by_day_and_dark_by_night)
{
    for (const unit_descriptor_t* descriptor : weather_unit_types())
        register_unit_type(engine_->bank(), descriptor);
    owner_ptr_t<weather_flow_u> flow;
    flow.move_assign(load_unit_tree<weather_flow_u>("/def/weather/default_flow.kul"));
    ASSERT_NE(flow.get(), nullptr);
    ASSERT_EQ(flow->profiles.count(), 4u);
    // The brightest component of a weather's diffuse light, on 0-1.
    const auto brightest = [](const weather_state_u& state) {
        return std::max({state.light_diffuse.x, state.light_diffuse.y, state.light_diffuse.z});
    };
    for (const char* name : {"sample.clear", "sample.rain", "sample.fog", "sample.snow"}) {
        const int32_t index = flow->find_profile(name);
        ASSERT_GE(index, 0) << name;
        const weather_profile_u& profile = *flow->profiles.at(uint32_t(index));
        uint64_t minutes = 0;
        for (uint32_t i = 0; i < profile.wstates.count(); ++i)
            minutes += uint64_t(profile.wstates.at(i)->duration) + profile.wstates.at(i)->transition_time;
        EXPECT_EQ(minutes, 1440u) << name;
        const struct {
            uint32_t minute;
            bool lit;
        } hours[] = {{2 * 60, false}, {9 * 60, true}, {12 * 60, true}, {16 * 60, true}, {22 * 60, false},
                     {23 * 60 + 30, false}};
        for (const auto& hour : hours) {
            const weather_profile_state_u* slot = profile.get_state_at_time(hour.minute);
            for (uint32_t k = 0; k < slot->states.count(); ++k) {
                const float light = brightest(*slot->states.at(k));
                if (hour.lit) {
                    EXPECT_GT(light, 0.4f) << name << " at minute " << hour.minute;
                } else {
                    EXPECT_LT(light, 0.25f) << name << " at minute " << hour.minute;
                }
            }
        }
    }
    // The fog's day, as an offer starting at 09:00 reads it, is thick
    // enough for the offers page's visibility icon to show fog.
    const int32_t fog = flow->find_profile("sample.fog");
    ASSERT_GE(fog, 0);
    const weather_profile_state_u* morning = flow->profiles.at(uint32_t(fog))->get_state_at_time(9 * 60);
    ASSERT_NE(morning, nullptr);
    EXPECT_STREQ(missions_hdl_u::visibility_icon(morning->states.at(0)->fog_density).tooltip,
                 "@@ui_itooltip_vis_fog@@");
    expect_no_complaint();
}

// The weather's settings and the sample flow load, and a weather walks the
// flow through two game days from the rain at 11:00 without a fault.
TEST_F(sample_world, the_weather_settings_and_flow_load_and_run_two_days)
{
    for (const unit_descriptor_t* descriptor : weather_unit_types())
        register_unit_type(engine_->bank(), descriptor);
    owner_ptr_t<weather_def_u> def;
    def.move_assign(load_unit_tree<weather_def_u>(weather_def_u::path));
    ASSERT_NE(def.get(), nullptr);
    EXPECT_EQ(def->skybox_spr_default, 600.0f);
    EXPECT_EQ(def->thunder_sounds.count(), 2u);
    EXPECT_EQ(def->light_fade_duration, 30u);
    EXPECT_EQ(def->profile_change_interval, 0u);

    owner_ptr_t<weather_u> weather;
    weather.move_assign(create_default_unit<weather_u>());
    ASSERT_NE(weather.get(), nullptr);
    weather_u& w = *weather.get();
    w.flow.move_assign(load_unit_tree<weather_flow_u>("/def/weather/default_flow.kul"));
    ASSERT_NE(w.flow.get(), nullptr);
    ASSERT_EQ(weather_flow_profile_count(w), 4u);
    for (const char* name : {"sample.clear", "sample.rain", "sample.fog", "sample.snow"})
        EXPECT_NE(w.find_profile(name), nullptr) << name;
    const weather_state_u* sunny = w.find_profile("sample.clear")->wstates.at(1)->states.at(0);
    EXPECT_NE(sunny->skybox_texture.get(), nullptr);
    EXPECT_EQ(sunny->light_diffuse, (vec3_t{1.0f, 250.0f / 255, 235.0f / 255}));

    w.settings.skybox_spr_default = def->skybox_spr_default;
    w.settings.light_fade_duration = def->light_fade_duration;
    w.day_start = 360;
    w.day_end = 1200;
    w.seed(7);
    weather_set_time(w, "sample.rain", 660, 1, 1);
    EXPECT_TRUE(w.is_day);
    EXPECT_GT(w.get_rain_intensity(), 0.0f);
    EXPECT_EQ(w.state_current->skybox_spr, 300.0f);
    // Frames of half a second at 60 times: 30 game seconds each.
    uint32_t changes = 0;
    const weather_profile_u* last = w.flow->current_profile.get();
    for (int frame = 0; frame < 2 * 2880; ++frame) {
        weather_update(w, 0.5f, 60.0f);
        ASSERT_NE(w.state_current.get(), nullptr) << frame;
        ASSERT_TRUE(std::isfinite(w.state_current->fog_density)) << frame;
        ASSERT_GT(w.state_timer->decumulator, -30.0f) << frame;
        if (w.flow->current_profile.get() != last) {
            ++changes;
            last = w.flow->current_profile.get();
        }
    }
    EXPECT_GT(changes, 0u);
    expect_no_complaint();
}

// The game's weather start-up on the shipped data: both sky layers run the
// sky's animation, the six sun and moon models load, and the layers draw
// around the eye, unlit by the head lights, in the sky's own paint and light.
TEST_F(sample_world, the_weather_starts_with_its_sky_and_bodies)
{
    for (const unit_descriptor_t* descriptor : weather_unit_types())
        register_unit_type(engine_->bank(), descriptor);
    create_global_packets();
    ASSERT_TRUE(weather_init());
    EXPECT_TRUE(log_.has("[weather] Weather subsystem inited (defs loaded).", LOG_INFO));
    EXPECT_GT(weather_sky_animation_seconds(), 0.0f);
    for (uint32_t body = 0; body < weather_body_count; ++body)
        EXPECT_NE(weather_body_model(weather_body_t(body)), nullptr) << body;

    const global_packets_t& globals = *global_packets();
    rynpp_paint_u* paint = weather_sky_paint();
    pp_scene_light_u* light = weather_sky_light();
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(paint->color, (vec4_t{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(paint->use_color);
    EXPECT_TRUE(light->is_own_master());
    EXPECT_EQ(light->diffuse, (vec4_t{0.0f, 0.0f, 0.0f, 0.0f}));
    const model_object_u* layers[] = {weather_sky_layer(false), weather_sky_layer(true)};
    for (const model_object_u* layer : layers) {
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->anim_slots.count(), 1u);
        EXPECT_TRUE(layer->anim_slots[0].in_use);
        const packet_array_t& packets = *layer->packets.array;
        EXPECT_EQ(packets[packet_slot_camera].get(), globals.origin_camera.get());
        EXPECT_EQ(packets[packet_slot_truck_light].get(), globals.unlit_truck_light.get());
        EXPECT_EQ(packets[packet_slot_paint].get(), paint);
        EXPECT_EQ(packets[packet_slot_light].get(), light);
        EXPECT_EQ(packets[packet_slot_fog].get(), globals.fog.get());
        // Each layer is placed by a model packet of its own.
        EXPECT_NE(packets[packet_slot_model].get(), globals.model.get());
        EXPECT_EQ(packets[packet_slot_model].get(), layer->packets.extra.get());
    }
    EXPECT_NE(layers[0]->packets.extra.get(), layers[1]->packets.extra.get());

    weather_shutdown();
    EXPECT_EQ(weather_sky_layer(false), nullptr);
    EXPECT_EQ(weather_sky_light(), nullptr);
    destroy_global_packets();
}

// The location's alteration of the sample crossroads: the same seed always
// gives the same definition, the draw (2 x next) >> 32 of the seeded
// generator picks the member, and over a few seeds both members come up. A
// group of one never changes the prefab; a member that names no prefab
// definition leaves it as the map has it, logged.
TEST_F(sample_world, prefab_alterations_follow_the_seed)
{
    ASSERT_TRUE(load_sample_map());
    owner_array_t<prefab_alteration_data_u> groups;
    ASSERT_TRUE(load_filtered_unit_array("/def/world/prefab_alteration.kul", groups));
    auto* crossroads = dynamic_cast<core_prefab_item_u*>(controller_->items.at(20));
    ASSERT_NE(crossroads, nullptr);
    const prefab_model_u* own = crossroads->model.get();
    ASSERT_EQ(static_cast<const unit_t*>(own), find_unit_by_name("prefab.crossroads"));
    const unit_t* second = find_unit_by_name("prefab.crossroads_b");
    ASSERT_NE(second, nullptr);

    bool seen[2] = {false, false};
    for (uint32_t seed = 0; seed < 8; ++seed) {
        mt_random_t random;
        mt_random_t::seed(random, seed);
        const uint32_t pick = uint32_t((uint64_t(2) * mt_random_t::next(random)) >> 32);
        seen[pick] = true;
        for (int again = 0; again < 2; ++again) {
            crossroads->model.assign(const_cast<prefab_model_u*>(own));
            apply_prefab_alterations(*controller_.get(), groups, seed);
            EXPECT_EQ(static_cast<const unit_t*>(crossroads->model.get()), pick ? second : own) << seed;
        }
    }
    EXPECT_TRUE(seen[0] && seen[1]);

    crossroads->model.assign(const_cast<prefab_model_u*>(own));
    groups.at(0)->alteration.set_count(1);
    for (uint32_t seed = 0; seed < 8; ++seed) {
        apply_prefab_alterations(*controller_.get(), groups, seed);
        EXPECT_EQ(crossroads->model.get(), own) << seed;
    }
    token_t missing;
    ASSERT_TRUE(token_t::from_string("nowhere", missing));
    groups.at(0)->alteration.set_count(2);
    groups.at(0)->alteration[1] = missing;
    for (uint32_t seed = 0; seed < 8; ++seed)
        apply_prefab_alterations(*controller_.get(), groups, seed);
    EXPECT_EQ(crossroads->model.get(), own);
    EXPECT_TRUE(log_.has("The prefab alteration \"prefab.nowhere\" is no prefab definition; the map's "
                         "prefab stays.",
                         LOG_ERROR));
}

// The six main models load with their pieces; the vehicles and the sign
// have their collision.
TEST_F(sample_world, the_main_models_load_with_their_collision)
{
    const struct {
        const char* name;
        bool collision;
    } models[] = {{"/model/vehicle/truck", true},     {"/model/vehicle/trailer", true},
                  {"/model/vehicle/car", true},       {"/model/vegetation/tree", false},
                  {"/model/building/house", false},   {"/model/sign/road_sign", true},
                  {"/model/vegetation/tree_low", false}, {"/model/building/row_house", false}};
    for (const auto& model : models) {
        resource_tie_t<model_desc_u> desc(load_model_desc((std::string(model.name) + ".zmd").c_str()));
        ASSERT_TRUE(desc) << model.name;
        model_template_u* shape = desc->create_template(0, 0, false);
        ASSERT_NE(shape, nullptr) << model.name;
        EXPECT_GT(shape->part_count, 0u) << model.name;
        destroy_unit(shape);
        if (model.collision) {
            resource_tie_t<model_coll_u> collision(load_model_coll((std::string(model.name) + ".zmc").c_str()));
            EXPECT_TRUE(collision) << model.name;
        }
    }
    expect_no_complaint();
}

// The vehicles of a drive: the substances and game materials, the physics
// definition, the definition lists, the five storages and the cargo items
// load without a line; every definition keeps its models (validated), and
// a new sample truck is equipped from its defaults unit.
TEST_F(sample_world, the_vehicles_load_and_a_truck_is_equipped_from_its_defaults)
{
    set_substance_file("/material/material.db");
    load_substances();
    EXPECT_GE(find_substance("asphalt"), 0);
    {
        game_materials_t materials;
        ASSERT_TRUE(materials.load("/def/material.kul"));
    }
    release_substances();
    owner_ptr_ret_t<physics_data_u> physics = load_unit_tree<physics_data_u>("/def/vehicle/physics.kul");
    ASSERT_NE(physics.get(), nullptr);

    controller_->load_vehicle_definitions();
    controller_->load_vehicle_storages(false);
    EXPECT_EQ(controller_->chassis.count(), 1u);
    EXPECT_EQ(controller_->vehicle_defaults.count(), 1u);
    EXPECT_EQ(controller_->accessories.count(), 6u);
    EXPECT_EQ(controller_->upgrades.count(), 1u);
    EXPECT_EQ(controller_->upgrade_addons.count(), 2u);
    EXPECT_EQ(controller_->vehicle_definitions.count(), 3u);  // two tyre curves, the gear names

    struct expected_storage_t {
        const owner_ptr_t<vehicle_storage_u>& storage;
        uint32_t count;
    } storages[] = {{controller_->truck_storage, 1},         {controller_->trailer_storage, 2},
                    {controller_->traffic_trailer_storage, 1}, {controller_->traffic_car_storage, 1},
                    {controller_->traffic_truck_storage, 1}};
    for (const auto& [storage, count] : storages) {
        ASSERT_TRUE(storage);
        ASSERT_EQ(storage->vehicles.count(), count);
        for (uint32_t i = 0; i < count; ++i) {
            auto* definition = static_cast<core_vehicle_data_u*>(storage->vehicles.at(i));
            // A definition that failed a check has released its models.
            EXPECT_NE(definition->model.get(), nullptr) << definition->name.c_str();
            EXPECT_NE(definition->collision.get(), nullptr) << definition->name.c_str();
            EXPECT_FLOAT_EQ(definition->wheel_radius, 0.5f) << definition->name.c_str();
            // Each wheel locator is the centre of a wheel of that radius
            // standing on the ground.
            for (const auto* wheels : {&definition->fwheel_positions, &definition->rwheel_positions})
                for (const vec3_t& at : *wheels)
                    EXPECT_FLOAT_EQ(at.y, definition->wheel_radius) << definition->name.c_str();
        }
    }

    auto* truck = static_cast<driveable_vehicle_data_u*>(controller_->truck_storage->vehicles.at(0));
    EXPECT_EQ(truck->fwheel_positions.count(), 2u);
    EXPECT_EQ(truck->rwheel_positions.count(), 4u);
    EXPECT_EQ(truck->mirrors.count(), 4u);
    EXPECT_NE(truck->chasis_data.get(), nullptr);
    EXPECT_NE(truck->sdata_int.get(), nullptr);
    EXPECT_NE(truck->sdata_ext.get(), nullptr);
    EXPECT_FLOAT_EQ(truck->thook_position.z, 1.6f);
    // The truck carries the crates of its own jobs on its bed: without the
    // locator they would hang at its origin, on the ground, and hold it.
    {
        resource_tie_t<model_geom_u> geometry(load_model_geom("/model/vehicle/truck.zmg"));
        ASSERT_TRUE(geometry);
        token_t cargo;
        ASSERT_TRUE(token_t::from_string("cargo", cargo));
        const int32_t locator = geometry->find_locator(cargo);
        ASSERT_GE(locator, 0);
        EXPECT_GT(geometry->get_locator(uint32_t(locator))->position[1], 2.0f * truck->wheel_radius);
    }
    // The driver sits in the cabin: its position is kept relative to it.
    EXPECT_NEAR(truck->driver_position.y, 0.2f, 1e-5f);
    auto* box = static_cast<trailer_vehicle_data_u*>(controller_->trailer_storage->vehicles.at(0));
    EXPECT_EQ(box->rwheel_positions.count(), 6u);
    EXPECT_FLOAT_EQ(box->hook_position.z, -5.0f);

    owner_ptr_ret_t<core_vehicle_u> made = create_default_unit<core_vehicle_u>();
    owner_ptr_t<core_vehicle_u> vehicle;
    vehicle.adopt(made);
    setup_vehicle_from_defaults(*vehicle.get(), truck);
    ASSERT_EQ(vehicle->accessories.count(), 6u);
    const vehicle_transmission_accessory_u* gears = nullptr;
    const vehicle_brakes_accessory_u* brakes = nullptr;
    bool engine = false, tyres = false;
    for (uint32_t i = 0; i < vehicle->accessories.count(); ++i) {
        const unit_base_t* part = vehicle->accessories.at(i);
        engine |= unit_class_is_kind_of(part, &vehicle_engine_accessory_u::descriptor);
        tyres |= unit_class_is_kind_of(part, &vehicle_tire_accessory_u::descriptor);
        if (unit_class_is_kind_of(part, &vehicle_transmission_accessory_u::descriptor))
            gears = static_cast<const vehicle_transmission_accessory_u*>(part);
        if (unit_class_is_kind_of(part, &vehicle_brakes_accessory_u::descriptor))
            brakes = static_cast<const vehicle_brakes_accessory_u*>(part);
    }
    EXPECT_TRUE(engine);
    EXPECT_TRUE(tyres);
    ASSERT_NE(gears, nullptr);
    EXPECT_EQ(gears->ratios.count(), 13u);
    EXPECT_EQ(gears->differential_ratio, 4.0f);
    ASSERT_NE(gears->transmission_names.get(), nullptr);
    EXPECT_EQ(gears->transmission_names->ratios.count(), 13u);
    ASSERT_NE(brakes, nullptr);
    EXPECT_EQ(brakes->torque, 5000.0f);
    EXPECT_EQ(vehicle->color, pack_vehicle_color({200.0f / 255.0f, 30.0f / 255.0f, 30.0f / 255.0f, 1.0f}));

    // The camera storage the controller loaded holds the seven cameras the
    // truck links; the actor's set-up puts six of them into its list's
    // modes (behind 1, interior 2, ...), the top camera stays out.
    const struct {
        const link_ptr_t<core_camera_u>& link;
        const char* name;
        const unit_descriptor_t* kind;
        uint32_t mode;
    } cameras[] = {{truck->behind_camera, "camera.behind", &vehicle_behind_rotation_camera_u::descriptor, 1},
                   {truck->interior_camera, "camera.interior", &vehicle_interior_camera_u::descriptor, 2},
                   {truck->bumper_camera, "camera.bumper", &vehicle_bumper_camera_u::descriptor, 3},
                   {truck->cabin_camera, "camera.cabin", &vehicle_cabin_camera_u::descriptor, 5},
                   {truck->tv_camera, "camera.tv", &vehicle_tv_camera_u::descriptor, 8},
                   {truck->side_camera, "camera.side", &vehicle_side_camera_u::descriptor, 9},
                   {truck->top_camera, "camera.top", &vehicle_top_camera_u::descriptor, 0}};
    // Beside them the free-rotation camera, which no truck links.
    ASSERT_EQ(controller_->camera_storage.count(), std::size(cameras) + 1);
    const unit_t* free_camera = find_unit_by_name("camera.free");
    ASSERT_NE(free_camera, nullptr);
    EXPECT_EQ(free_camera->get_descriptor(), &vehicle_free_rotation_camera_u::descriptor);
    for (const auto& camera : cameras) {
        const core_camera_u* linked = camera.link.get();
        ASSERT_NE(linked, nullptr) << camera.name;
        EXPECT_EQ(static_cast<const unit_t*>(linked), find_unit_by_name(camera.name));
        EXPECT_EQ(linked->get_descriptor(), camera.kind) << camera.name;
        bool stored = false;
        for (uint32_t i = 0; i < controller_->camera_storage.count(); ++i)
            stored |= controller_->camera_storage.at(i) == linked;
        EXPECT_TRUE(stored) << camera.name;
    }
    const auto* interior = static_cast<const vehicle_interior_camera_u*>(truck->interior_camera.get());
    ASSERT_EQ(interior->azimuth_overrides.count(), 2u);
    EXPECT_FALSE(interior->left_hand_drive);
    EXPECT_LE(interior->azimuth_overrides.at(1)->start_azimuth, interior->azimuth_overrides.at(1)->end_azimuth);

    // The actor builds the truck's cab from its interior data: both models,
    // every gauge, loop and lamp animation in its slot, a glass per wiper
    // with the drop materials, and the mirror parts.
    ASSERT_NE(truck->interior_data.get(), nullptr);
    register_core_game_cvars(1);
    register_game_cvars(1);
    {
        owner_ptr_t<physics_vehicle_actor_u> actor;
        actor.move_assign(create_default_unit<physics_vehicle_actor_u>());
        ASSERT_TRUE(actor);
        actor->truck.move_assign(create_default_unit<physics_vehicle_u>());
        actor->truck->vehicle_definition.assign(truck);
        actor->truck->owned_vehicle.assign(vehicle.get());
        camera_manager_u& manager = *controller_->camera_manager.get();
        actor->attach_camera_manager(&manager);
        actor->setup_cameras();
        for (const auto& camera : cameras) {
            if (camera.mode != 0) {
                EXPECT_EQ(manager.cameras[camera.mode].get(), camera.link.get()) << camera.name;
            }
        }
        for (uint32_t empty : {4u, 6u, 7u, 10u, 11u})
            EXPECT_EQ(manager.cameras[empty].get(), nullptr) << empty;
        manager.clear();
        ASSERT_TRUE(actor->create_interior());
        const core_interior_u& cab = *actor->interior.get();
        EXPECT_NE(cab.static_model.get(), nullptr);
        ASSERT_NE(cab.animated_model.get(), nullptr);
        for (uint32_t gauge = 0; gauge < core_interior_u::gauge_count; ++gauge) {
            EXPECT_GE(cab.gauges[gauge].slot, 0) << gauge;
            EXPECT_FLOAT_EQ(cab.gauges[gauge].length, 1.0f) << gauge;
        }
        EXPECT_FLOAT_EQ(cab.gauges[6].range, 140.0f);
        for (int32_t slot : cab.loop_slots)
            EXPECT_GE(slot, 0);
        for (int32_t slot : cab.lamp_slots)
            EXPECT_GE(slot, 0);
        EXPECT_FLOAT_EQ(cab.wiper_sweep_time, 1.5f);
        ASSERT_EQ(cab.glasses.count(), 2u);
        // The left wiper's bone stands at (-0.2, -0.25, -0.95); its glass
        // hangs 0.1 below.
        EXPECT_NEAR(cab.glasses.at(0)->placement.position.x, -0.2f, 1e-5f);
        EXPECT_NEAR(cab.glasses.at(0)->placement.position.z, -1.05f, 1e-5f);
        EXPECT_NE(cab.glasses.at(0)->rain_material.get(), nullptr);
        EXPECT_NE(cab.glasses.at(0)->snow_material.get(), nullptr);
        // The two panes are alike: the right one shows the left one's drops.
        EXPECT_EQ(&cab.glasses.at(1)->drops_source(), cab.glasses.at(0));
        actor->interior->set_mirrors_shown(false);
        token_t on;
        ASSERT_TRUE(token_t::from_string("mirrors_on", on));
        const int32_t part = cab.static_model->get_geom()->find_part(on);
        ASSERT_GE(part, 0);
        EXPECT_FALSE(cab.static_model->is_part_visible(uint32_t(part)));
        // A frame of gauges and a step pose the animated model.
        actor->update_gauges();
        actor->interior->update(0.02f);

        // The game's cab over the same definition: its models get their
        // packets and its glasses are the game's.
        start_game_effects();
        register_cab_interior_unit_types(1);
        create_global_packets();
        owner_ptr_t<visual_interior_u> visual(create_default_unit<visual_interior_u>());
        EXPECT_TRUE(visual && visual->init(actor.get(), truck->interior_data.get()));
        if (visual) {
            EXPECT_NE(visual->static_model->packets.extra.get(), nullptr);
            EXPECT_NE(visual->animated_model->packets.extra.get(), nullptr);
            EXPECT_EQ(visual->glasses.count(), 2u);
            for (uint32_t i = 0; i < visual->glasses.count(); ++i)
                EXPECT_TRUE(unit_class_is_kind_of(visual->glasses.at(i), &game_actor_glass_u::descriptor));
        }
        visual.reset();
        run_deferred_unit_destruction();
        destroy_global_packets();
        register_cab_interior_unit_types(2);
    }
    register_core_game_cvars(2);
    register_game_cvars(2);

    owner_array_t<cargo_item_u> cargo;
    ASSERT_TRUE(load_filtered_unit_array("/def/cargo/cargo.kul", cargo));
    ASSERT_EQ(cargo.count(), 2u);
    EXPECT_NE(cargo.at(0)->cargo_model.get(), nullptr);
    EXPECT_NE(cargo.at(0)->cargo_collision.get(), nullptr);
    ASSERT_EQ(cargo.at(1)->cargo_animations.count(), 2u);
    EXPECT_NE(cargo.at(1)->cargo_animations.at(0)->animation.get(), nullptr);
    vehicle.reset();
    cargo.clear();
    controller_->free_vehicle_data();
    expect_no_complaint();
}

// The sample intro: a list of two animations whose three transitions get
// their waits when it loads (the sweep's 3 x 2 s outlast its fade in, cut
// and last frame by 2.5 s; the pass's 2 x 3 s its fade out and last frame
// by 2.5 s), and the sweep's events file. Its orbit camera plays the sweep
// once round: the reset and frame 0's events, frame 1's at 2 s, and at 4 s
// the restart with the reset again.
// The career's sample: the server's two locations and two depots and its six
// building and light-map effects with their tags; the default location's
// definitions, storages and cargo, every cargo hauled by the sample truck
// and every depot's cargo in the catalogue; then the map through the game's
// factory, all without a complaint.
TEST_F(sample_world, the_default_location_loads_its_career_files_and_the_map)
{
    resource_server_u* server = game_resource_server(*controller_.get());
    ASSERT_NE(server, nullptr);
    for (uint32_t i = 0; i < resource_server_u::tagged_effect_count; ++i) {
        effect_u* effect = server->tagged_effect(resource_server_u::tagged_effects[i].tag);
        ASSERT_NE(effect, nullptr) << resource_server_u::tagged_effects[i].name;
        EXPECT_EQ(effect->tag, resource_server_u::tagged_effects[i].tag);
    }
    EXPECT_EQ(server->locations.count(), 7u);
    EXPECT_EQ(server->find_location_index("location.north"), 1);
    // Two depots for each of the six locations on the sample map.
    ASSERT_EQ(server->mission_points.count(), 12u);
    location_u* location = server->find_location("location.default");
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->ai_vehicle_count, 24u);
    ASSERT_NE(location->progress_data.get(), nullptr);
    EXPECT_EQ(location->progress_data->level_name.count(), 4u);
    EXPECT_EQ(location->progress_data->job_custom_data.count(), 2u);
    register_unit_type(engine_->bank(), &loading_count_data_u::descriptor);
    EXPECT_EQ(base_ctrl_u::read_loading_count("location.default"), 46u);

    // The storages bring the cities the fixture loaded itself.
    cities_.clear();
    run_deferred_unit_destruction();
    controller_->load_vehicle_definitions(location);
    controller_->load_location_storages(location);
    EXPECT_EQ(controller_->interiors.count(), 1u);
    ASSERT_EQ(controller_->prefab_alterations.count(), 1u);
    EXPECT_EQ(controller_->prefab_alterations.at(0)->alteration.count(), 2u);
    const struct {
        const char* kind;
        vehicle_storage_u* storage;
        uint32_t count;
    } storages[] = {{"trucks", controller_->truck_storage.get(), 1},
                    {"trailers", controller_->trailer_storage.get(), 2},
                    {"traffic cars", controller_->traffic_car_storage.get(), 1},
                    {"traffic trucks", controller_->traffic_truck_storage.get(), 1},
                    {"traffic trailers", controller_->traffic_trailer_storage.get(), 1}};
    for (const auto& s : storages) {
        ASSERT_NE(s.storage, nullptr) << s.kind;
        EXPECT_EQ(s.storage->vehicles.count(), s.count) << s.kind;
    }
    ASSERT_EQ(controller_->cargo.count(), 3u);
    ASSERT_EQ(controller_->special_cargo.count(), 2u);
    EXPECT_NE(controller_->cargo.at(0)->truck_cargo.get(), nullptr);
    EXPECT_EQ(controller_->cargo.at(1)->items.count(), 1u);
    EXPECT_EQ(controller_->cargo.at(2)->items.count(), 2u);
    EXPECT_EQ(controller_->cargo.at(2)->ui_preview_offset, cargo_data_u::preview_offset_road_train);
    for (const owner_array_t<cargo_data_u>* list : {&controller_->cargo, &controller_->special_cargo}) {
        for (uint32_t i = 0; i < list->count(); ++i) {
            const cargo_data_u* cargo = list->at(i);
            ASSERT_EQ(cargo->suitable_truck.count(), 1u) << i;
            EXPECT_EQ(cargo->suitable_truck.at(0), controller_->truck_storage->vehicles.at(0)) << i;
            EXPECT_EQ(cargo->special_cargo_params.get() != nullptr, list == &controller_->special_cargo) << i;
        }
    }
    for (uint32_t i = 0; i < server->mission_points.count(); ++i) {
        const mission_point_data_u* depot = server->mission_point_at(i);
        for (const array_dyn_t<string_dyn_t>* names : {&depot->produced_cargo, &depot->accepted_cargo})
            for (uint32_t n = 0; n < names->count(); ++n)
                EXPECT_TRUE(dynamic_cast<cargo_data_u*>(find_unit_by_name((*names)[n].c_str())))
                    << (*names)[n].c_str();
    }

    EXPECT_EQ(controller_->resource_server->cities.count(), 2u);

    // Every look of the lorry, the car and the traffic trailer, the car's
    // low-detail model (one look), the crate of "cargo.crates" and the box
    // trailer of "cargo.boxes" that the lorry hauls.
    uint32_t traffic_looks = 0;
    for (vehicle_storage_u* storage : {controller_->traffic_truck_storage.get(), controller_->traffic_car_storage.get(),
                                       controller_->traffic_trailer_storage.get()}) {
        ASSERT_NE(storage->vehicles.at(0)->model.get(), nullptr);
        traffic_looks += storage->vehicles.at(0)->model->get_look_count();
    }
    EXPECT_EQ(controller_->precache_traffic_models(), traffic_looks + 3);
    run_deferred_unit_destruction();

    ASSERT_TRUE(load_sample_map());
    EXPECT_EQ(controller_->items.count(), 50u);
    expect_no_complaint();

    // The career on the sample map: the depots are 230 m apart by road over
    // the crossroads. At level 0 only the crates (level 0) go, from Velden's
    // depot to Morast's: reward trunc(1.2 x 100 x 230 / 2000) = trunc(13.8)
    // = 13 points, in daylight (07:00 to 13:00).
    job_routes_t& routes = controller_->job_routes();
    EXPECT_NEAR(routes.route_length("depot_a", "depot_b"), 230.0f, 0.05f);
    EXPECT_EQ(routes.route_length("depot_a", "depot_c"), 0.0f);
    owner_ptr_t<job_manager_u> jobs;
    jobs.move_assign(create_default_unit<job_manager_u>());
    jobs->seed(7);
    jobs->location.assign_cstr("location.default");
    job_world_t world;
    world.server = server;
    world.cargo = &controller_->cargo;
    world.special_cargo = &controller_->special_cargo;
    world.game_data = controller_->game_data.get();
    world.routes = &routes;
    jobs->generate_jobs(world, true);
    // Clearing the map forgets its lengths, and the next load measures again.
    controller_->clear_map();
    run_deferred_unit_destruction();
    EXPECT_EQ(routes.route_length("depot_a", "depot_b"), 0.0f);
    ASSERT_TRUE(load_sample_map());
    EXPECT_NEAR(routes.route_length("depot_a", "depot_b"), 230.0f, 0.05f);
    ASSERT_EQ(jobs->job_list.count(), 1u);
    const job_data_u& offer = *jobs->offer_at(0);
    EXPECT_STREQ(offer.cargo_name.c_str(), "cargo.crates");
    EXPECT_STREQ(offer.start_name.c_str(), "depot_a");
    EXPECT_STREQ(offer.end_name.c_str(), "depot_b");
    EXPECT_EQ(offer.reward, 13u);
    EXPECT_GE(offer.start_time, 420u);
    EXPECT_LE(offer.start_time, 780u);
    world.accept_command = "";
    jobs->accept_job(world, 0);
    job_manager_u::mark_job_target("depot_b");
    const auto* link = dynamic_cast<const kdop_link_u*>(find_unit_by_name("kdop_link.depot_b"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(static_cast<const mission_point_item_u*>(link->item.get())->target);
    int32_t position[3];
    jobs->get_destination_position(position);
    EXPECT_EQ(position[0], -576);  // -2.25 m
    EXPECT_EQ(position[2], 255 * 256);
    // A delivery in time and whole earns the reward and makes new offers.
    jobs->complete_active_job(world, 0.0f, 0);
    EXPECT_EQ(jobs->get_location_progress("location.default")->exp_points, 13u);
    EXPECT_EQ(jobs->job_list.count(), 1u);

    // A new driver who travels to any of the travel page's locations finds
    // work there on the shared map: crates between that location's own
    // depots, never the default location's.
    const struct {
        const char* location;
        const char* start;
        const char* end;
    } travels[] = {{"location.frost_lake", "frost_a", "frost_b"},
                   {"location.red_desert", "desert_a", "desert_b"},
                   {"location.cloud_pass", "cloud_a", "cloud_b"},
                   {"location.river_delta", "delta_a", "delta_b"},
                   {"location.high_plains", "plains_a", "plains_b"}};
    for (const auto& travel : travels) {
        owner_ptr_t<job_manager_u> fresh;
        fresh.move_assign(create_default_unit<job_manager_u>());
        fresh->seed(7);
        fresh->location.assign_cstr(travel.location);
        fresh->generate_jobs(world, false);
        ASSERT_EQ(fresh->job_list.count(), 1u) << travel.location;
        const job_data_u& first = *fresh->offer_at(0);
        EXPECT_STREQ(first.cargo_name.c_str(), "cargo.crates") << travel.location;
        EXPECT_STREQ(first.start_name.c_str(), travel.start) << travel.location;
        EXPECT_STREQ(first.end_name.c_str(), travel.end) << travel.location;
        EXPECT_GT(routes.route_length(travel.start, travel.end), 150.0f) << travel.location;
        EXPECT_GT(first.reward, 0u) << travel.location;
    }

    // A new career as a profile starts it: work at home at once, 100 points
    // open one travel location, and there the offers come again.
    register_unit_type(engine_->bank(), &job_manager_u::descriptor);
    owner_ptr_t<job_manager_u> career;
    career.move_assign(load_unit_tree<job_manager_u>("/def/initial_save/normal/job_manager.kul"));
    ASSERT_NE(career.get(), nullptr);
    career->seed(7);
    EXPECT_FALSE(career->find_unlockable_location(world));
    career->generate_jobs(world, false);
    ASSERT_EQ(career->job_list.count(), 1u);
    EXPECT_STREQ(career->offer_at(0)->start_name.c_str(), "depot_a");
    career->get_location_progress("location.default")->exp_points = 99;
    EXPECT_FALSE(career->find_unlockable_location(world));
    career->get_location_progress("location.default")->exp_points = 100;
    EXPECT_TRUE(career->find_unlockable_location(world));
    career->get_location_progress("location.frost_lake")->unlocked = true;
    EXPECT_FALSE(career->find_unlockable_location(world));
    career->location.assign_cstr("location.frost_lake");
    career->generate_jobs(world, false);
    ASSERT_EQ(career->job_list.count(), 1u);
    EXPECT_STREQ(career->offer_at(0)->start_name.c_str(), "frost_a");
    expect_no_complaint();
}

TEST_F(sample_world, the_intro_animation_loads_its_waits_and_events_and_plays)
{
    owner_ptr_t<camera_animation_list_u> list;
    list.move_assign(load_unit_tree<camera_animation_list_u>("/def/camera/intro.kul"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->cameras.count(), 1u);
    ASSERT_EQ(list->animations.count(), 2u);
    constexpr uint32_t wait = transition_info_u::nil;
    const struct {
        float duration;
        uint32_t type;
        uint32_t animation;
    } transitions[] = {{0.5f, 2, 0}, {2.5f, wait, 0}, {1.0f, 1, 0}, {2.5f, wait, 1}, {0.5f, 1, 1}};
    ASSERT_EQ(list->transitions.count(), std::size(transitions));
    for (uint32_t i = 0; i < std::size(transitions); ++i) {
        const transition_info_u& got = *list->transitions.at(i);
        EXPECT_FLOAT_EQ(got.duration, transitions[i].duration) << i;
        EXPECT_EQ(got.type, transitions[i].type) << i;
        EXPECT_EQ(got.animation_index, transitions[i].animation) << i;
    }

    struct listener_t : camera_event_listener_t {
        void on_event(const event_info_u& event) override
        {
            char name[token_t::text_capacity];
            token_t::to_string(event.name, name);
            seen.push_back(std::to_string(event.frame) + ":" + std::to_string(event.kind) + ":" +
                           event.text.c_str() + ":" + name);
        }
        std::vector<std::string> seen;
    } listener;
    camera_animation_info_u& sweep = *list->animations.at(0);
    ASSERT_EQ(sweep.events.count(), 4u);
    sweep.listener = &listener;
    auto* orbit = dynamic_cast<orbit_camera_u*>(list->cameras.at(sweep.camera_index));
    ASSERT_NE(orbit, nullptr);
    EXPECT_STREQ(orbit->name.c_str(), "intro");
    ASSERT_TRUE(orbit->set_animation(&sweep));
    for (int i = 0; i < 8; ++i)
        orbit->update(0.5f);
    const std::vector<std::string> reset = {"0:1::", "0:2::"};
    std::vector<std::string> expected = reset;
    for (const char* event : {"0:1:Trovik:", "0:2::intro", "1:1:The crossroads of the sample loop:", "1:3::flash"})
        expected.push_back(event);
    expected.insert(expected.end(), reset.begin(), reset.end());
    expected.insert(expected.end(), {"0:1:Trovik:", "0:2::intro"});
    EXPECT_EQ(listener.seen, expected);
    EXPECT_EQ(orbit->frame, 0u);
    // Back at the first key frame, looking from (60, 30, 110) at the crossroads.
    EXPECT_NEAR(orbit->world_position.x, 60.0f, 1e-3f);
    EXPECT_NEAR(orbit->world_position.y, 30.0f, 1e-3f);
    EXPECT_NEAR(orbit->world_position.z, 110.0f, 1e-3f);
    list.reset();
    expect_no_complaint();
}

// The storage's TV camera takes its spot from the item under the truck: on
// the road of the start placement a third of the way along on the truck's
// right or two thirds along on its left, whichever is nearer, raised by
// road_uplift (1 m); on the crossroads its first node raised by
// prefab_uplift (4 m). Within max_distance (80 m) of the spot it stays.
TEST_F(sample_world, the_tv_camera_stands_beside_the_road_or_at_the_crossroads)
{
    ASSERT_TRUE(load_sample_map());
    ASSERT_TRUE(module_register_unit_types(registration_step_t{1}, &standing_vehicle_u::descriptor));
    auto* camera = dynamic_cast<vehicle_tv_camera_u*>(find_unit_by_name("camera.tv"));
    ASSERT_NE(camera, nullptr);
    float nearest = 0.0f;
    core_road_item_u* road = road_of_start(nearest);
    ASSERT_NE(road, nullptr);
    ASSERT_LT(nearest, 5.0f);
    core_prefab_item_u* crossroads = nullptr;
    for (uint32_t i = 0; i < controller_->items.count() && !crossroads; ++i)
        crossroads = dynamic_cast<core_prefab_item_u*>(controller_->items.at(i));
    ASSERT_NE(crossroads, nullptr);
    const vec3_t corner = crossroads->get_node(0)->position_metres();

    const struct {
        const char* where;
        kdop_item_u* item;
        float t;  // along the road; the crossroads' first node and 10 m for the prefab
        float side;  // +1 the truck's right, -1 its left, 0 no side
        vec3_t spot;
    } cases[] = {
        {"road, near its start", road, 0.2f, 1.0f, road->roadside_placement(0.33f, false).position + vec3_t{0, 1, 0}},
        {"road, near its end", road, 0.8f, -1.0f, road->roadside_placement(0.66f, true).position + vec3_t{0, 1, 0}},
        {"crossroads", crossroads, 0.0f, 0.0f, corner + vec3_t{0, 4, 0}},
    };
    owner_ptr_t<standing_vehicle_u> truck = test::make_owned<standing_vehicle_u>();
    for (const auto& c : cases) {
        vec3_t point, tangent = {1.0f, 0.0f, 0.0f};
        if (c.item == road)
            road->point_and_tangent(c.t, point, tangent);
        else
            point = corner + vec3_t{10.0f, 0.0f, 0.0f};
        truck->placement.position = point;
        truck->ground.assign(c.item);
        camera->spot = {0.0f, 0.0f, 0.0f};
        camera->attach(truck.get(), nullptr);
        camera->reset();
        camera->update(0.1f);
        EXPECT_LT(vec3_length(camera->spot - c.spot), 1e-3f) << c.where;
        // Beside the road: off the centre line to the given side of the
        // direction of travel, at least a lane's width.
        if (c.side != 0.0f) {
            vec3_t centre, along;
            road->point_and_tangent(c.side > 0.0f ? 0.33f : 0.66f, centre, along);
            const float lateral = vec3_t::dot(c.spot - centre, vec3_t::cross(along, {0.0f, 1.0f, 0.0f}));
            EXPECT_GT(lateral * c.side, 3.0f) << c.where;
        }
        // Raised above its spot by the height rule, looking at the truck.
        const float distance = vec3_length(point - camera->spot);
        EXPECT_NEAR(camera->world_position.y, c.spot.y + tv_camera_height(distance), 1e-3f) << c.where;
        const vec3_t look = quat_rotate_vector(camera->orientation, {0.0f, 0.0f, -1.0f});
        EXPECT_GT(vec3_t::dot(look, (point - camera->world_position) * (1.0f / vec3_length(point - camera->world_position))),
                  0.99f)
            << c.where;
        // A few metres further on the spot stays.
        const vec3_t kept = camera->spot;
        truck->placement.position = point + tangent * 5.0f;
        camera->update(0.1f);
        EXPECT_EQ(camera->spot, kept) << c.where;
    }
    camera->attach(nullptr, nullptr);
    truck.reset();
    expect_no_complaint();
}

// On the tunnel road of the sample loop (L9-L10, railing "railing.tunnel")
// the storage's behind, top and TV cameras cannot be used, the interior
// camera can; on the road of the start placement all of them can. A
// manager showing the behind camera falls back to the interior camera
// (mode 2) once the truck is in the tunnel.
TEST_F(sample_world, the_sky_cameras_give_way_to_the_interior_camera_in_the_tunnel)
{
    ASSERT_TRUE(load_sample_map());
    ASSERT_TRUE(module_register_unit_types(registration_step_t{1}, &standing_vehicle_u::descriptor));
    core_road_item_u* tunnel = nullptr;
    for (uint32_t i = 0; i < controller_->items.count(); ++i) {
        auto* road = dynamic_cast<core_road_item_u*>(controller_->items.at(i));
        if (road && road->get_tunnel_type() != 0) {
            EXPECT_EQ(tunnel, nullptr) << "one tunnel road";
            tunnel = road;
        }
    }
    float nearest = 0.0f;
    core_road_item_u* open_road = road_of_start(nearest);
    ASSERT_NE(tunnel, nullptr);
    ASSERT_NE(open_road, nullptr);
    EXPECT_EQ(open_road->get_tunnel_type(), 0u);

    owner_ptr_t<standing_vehicle_u> truck = test::make_owned<standing_vehicle_u>();
    const struct {
        const char* camera;
        bool on_open_road, in_tunnel;
    } rules[] = {{"camera.behind", true, false}, {"camera.top", true, false}, {"camera.tv", true, false},
                 {"camera.interior", true, true}, {"camera.bumper", true, true}};
    for (const auto& rule : rules) {
        auto* camera = dynamic_cast<vehicle_camera_u*>(find_unit_by_name(rule.camera));
        ASSERT_NE(camera, nullptr) << rule.camera;
        camera->attach(truck.get(), nullptr);
        truck->ground.assign(open_road);
        EXPECT_EQ(camera->is_usable(), rule.on_open_road) << rule.camera;
        truck->ground.assign(tunnel);
        EXPECT_EQ(camera->is_usable(), rule.in_tunnel) << rule.camera;
    }

    camera_manager_u& manager = *controller_->camera_manager.get();
    manager.set_camera(1, dynamic_cast<core_camera_u*>(find_unit_by_name("camera.behind")));
    manager.set_camera(2, dynamic_cast<core_camera_u*>(find_unit_by_name("camera.interior")));
    truck->ground.assign(open_road);
    manager.start_transition(1, truck.get(), nullptr, 0.0f, 0.0f);
    ASSERT_EQ(manager.current_mode, 1u);
    truck->ground.assign(tunnel);
    manager.update(0.1f);
    EXPECT_EQ(manager.current_mode, 2u);
    manager.clear();
    truck.reset();
    expect_no_complaint();
}

// The tunnel road (L9-L10) looks and acts like a tunnel: each side's
// railing is a wall carrying half of the roof, so the two halves meet over
// the road's middle above a truck's height, and the no-weather area under
// the roof keeps rain and snow out of the tunnel (the precipitation and the
// windscreen ask it) but not out of the open road past its portals nor off
// the roof.
TEST_F(sample_world, the_tunnel_is_roofed_and_keeps_the_weather_out)
{
    ASSERT_TRUE(load_sample_map());
    core_road_item_u* tunnel = nullptr;
    no_weather_item_u* dry = nullptr;
    for (uint32_t i = 0; i < controller_->items.count(); ++i) {
        kdop_item_u* item = controller_->items.at(i);
        if (auto* road = dynamic_cast<core_road_item_u*>(item); road && road->get_tunnel_type() != 0)
            tunnel = road;
        if (auto* area = dynamic_cast<no_weather_item_u*>(item))
            dry = area;
    }
    ASSERT_NE(tunnel, nullptr);
    ASSERT_NE(dry, nullptr);
    const vec3_t from = tunnel->start_node()->position_metres();
    const vec3_t to = tunnel->end_node()->position_metres();
    vec3_t along = to - from;
    ASSERT_TRUE(vec3_t::normalize(along));
    const vec3_t across = {-along.z, 0.0f, along.x};

    // The build data names the railings' pieces until the build ends.
    segment_t segment;
    segment.owner.assign(tunnel);
    int32_t railing_pieces[2] = {-1, -1};
    for (int step = 0; step < 64 && !(segment.flags & SEGF_visual_done); ++step) {
        segment.wait_for_job();
        ASSERT_TRUE(segment.build_visual(tunnel));
        if (const auto* data = dynamic_cast<const road_build_data_t*>(segment.build_data.get())) {
            railing_pieces[0] = data->right_railing_piece;
            railing_pieces[1] = data->left_railing_piece;
        }
    }
    ASSERT_TRUE(segment.flags & SEGF_visual_done);
    for (const int32_t first : railing_pieces) {
        ASSERT_GE(first, 0);
        const segment_data_t& piece = segment.pieces[uint32_t(first)];
        ASSERT_GT(piece.vertices.count(), 0u);
        // Across the road from the middle toward this side's wall.
        const vec3_t wall = segment.origin_metres + piece.vertices[0].position;
        const float side = vec3_t::dot(wall - from, across) > 0.0f ? 1.0f : -1.0f;
        float roof_low = 1e9f, roof_reach = 1e9f;
        for (const segment_vertex_t& vertex : piece.vertices) {
            const vec3_t world = segment.origin_metres + vertex.position;
            if (world.y < from.y + 4.5f)
                continue;
            roof_low = std::min(roof_low, world.y - from.y);
            roof_reach = std::min(roof_reach, side * vec3_t::dot(world - from, across));
        }
        EXPECT_GE(roof_low, 5.0f) << first;
        EXPECT_LE(roof_reach, 0.0f) << "the roof ends short of the road's middle, piece " << first;
    }

    dry->prepare(false);
    const vec3_t middle = (from + to) * 0.5f;
    const struct {
        const char* where;
        vec3_t point;
        bool dry;
    } cases[] = {
        {"the cab in the middle", middle + vec3_t{0.0f, 3.0f, 0.0f}, true},
        {"the lane near a portal", from + along * 1.0f + across * 2.0f + vec3_t{0.0f, 1.0f, 0.0f}, true},
        {"on the roof", middle + vec3_t{0.0f, 6.0f, 0.0f}, false},
        {"before the portal", from - along * 5.0f + vec3_t{0.0f, 1.0f, 0.0f}, false},
        {"beside the wall", middle + across * 9.0f + vec3_t{0.0f, 1.0f, 0.0f}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(controller_->is_in_no_weather_area(c.point), c.dry) << c.where;
    expect_no_complaint();
}

// The sample truck as its definition and defaults make it, placed on the
// ground at the map's start placement with the box trailer coupled at its
// hook, along the bottom straight: full throttle for 15 s through the
// automatic gearbox, then the full service brake on truck and trailer. The
// hand values (beside the definition in truck_storage.kul) come from a point
// mass of the truck's and trailer's bodies (2356 + 3104 kg) with the
// drivetrain's drive rule: 12.46 m/s after 15 s. The brakes (7000 N m on the
// truck, 6 x 1500 N m on the trailer, over the 0.5 m radius) also spin down
// the twelve tyres, each of ten times its wheel's inertia (125 kg m^2, as if
// 500 kg more to stop): 32000 N over 11460 kg is 2.79 m/s^2. The wheels keep
// rolling under full brake (none locks), so a hand model without the tyres'
// spin asks for half the distance the vehicles can give. Then a lap of the
// loop at 50 km/h, and the trailer left standing at the end.
TEST_F(sample_world, the_sample_truck_pulls_its_box_trailer_brakes_laps_and_uncouples)
{
    ASSERT_TRUE(build_the_map());
    physics_scene_t* scene = controller_->physics_scene.get();
    controller_->load_vehicle_definitions();
    controller_->load_vehicle_storages(false);
    ASSERT_TRUE(controller_->truck_storage && controller_->trailer_storage);
    auto* truck_data = static_cast<driveable_vehicle_data_u*>(controller_->truck_storage->vehicles.at(0));
    auto* box_data = static_cast<trailer_vehicle_data_u*>(controller_->trailer_storage->vehicles.at(0));
    owner_ptr_t<core_vehicle_u> truck_owned;
    truck_owned.move_assign(create_default_unit<core_vehicle_u>());
    setup_vehicle_from_defaults(*truck_owned.get(), truck_data);
    owner_ptr_t<core_vehicle_u> box_owned;
    box_owned.move_assign(create_default_unit<core_vehicle_u>());
    box_owned->permanent_vehicle_data.assign(box_data);
    token_t::from_string("default", box_owned->look);

    owner_ptr_t<physics_vehicle_u> truck;
    truck.move_assign(create_default_unit<physics_vehicle_u>());
    ASSERT_TRUE(truck->init(scene, truck_owned.get(), nullptr));
    truck->set_placement(controller_->start_placement);
    truck->place_on_ground();
    placement_t at = truck->get_placement();
    EXPECT_NEAR(at.position.y, 0.0f, 0.1f);
    owner_ptr_t<physics_trailer_u> held;
    held.move_assign(create_default_unit<physics_trailer_actor_u>());
    auto* trailer = static_cast<physics_trailer_actor_u*>(held.get());
    ASSERT_TRUE(trailer->init(scene, box_owned.get(), nullptr));
    at.position = at.position + quat_rotate_vector(at.orientation, {0.0f, 0.0f, truck_data->thook_position.z -
                                                                                    box_data->hook_position.z});
    at.position.y += 0.05f;
    trailer->set_placement(at);

    owner_ptr_t<physics_gearbox_automatic_u> gearbox;
    gearbox.move_assign(create_default_unit<physics_gearbox_automatic_u>());
    const auto step = [&] {
        gearbox->update(truck->throttle, truck->service_brake);
        scene->frame_step(scene->step_length * 1.0001f);
        trailer->update_effects(nullptr, scene->step_length);
    };
    truck->service_brake = 1.0f;
    for (int i = 0; i < 60; ++i)
        scene->frame_step(scene->step_length * 1.0001f);
    truck->service_brake = 0.0f;
    const placement_t start = truck->get_placement();
    trailer->connect(truck->chassis_body.get(),
                     start.position + quat_rotate_vector(start.orientation, truck_data->thook_position));
    ASSERT_TRUE(trailer->is_attached());
    gearbox->truck = truck.get();
    gearbox->reset();
    truck->engine_running = 1;

    // Heading -x along the straight at z = -152.25.
    truck->throttle = 1.0f;
    for (int i = 0; i < 15 * 60; ++i)
        step();
    const float reached = -truck->chassis_body->linear_velocity().x;
    const placement_t after = truck->get_placement();
    const vec3_t heading = quat_rotate_vector(after.orientation, {0.0f, 0.0f, -1.0f});
    EXPECT_GT(reached, 0.6f * 12.46f);
    EXPECT_LT(reached, 1.2f * 12.46f);
    EXPECT_LT(std::fabs(std::atan2(heading.z, -heading.x)), 2.0f * 3.14159265f / 180.0f);
    EXPECT_TRUE(trailer->is_attached());
    // Still on the asphalt of the straight.
    EXPECT_EQ(truck->ground_group, 14);
    EXPECT_NEAR(after.position.z, -152.25f, 1.5f);

    const float braking_from = after.position.x;
    const float tyre_inertia = 10.0f * 0.5f * 100.0f * 0.5f * 0.5f;
    const float stopped_mass = 2356.0f + 3104.0f + 12.0f * tyre_inertia / (0.5f * 0.5f);
    const float hand = reached * reached / (2.0f * (7000.0f + 6.0f * 1500.0f) / 0.5f / stopped_mass);
    truck->throttle = 0.0f;
    truck->service_brake = 1.0f;
    trailer->brake = 1.0f;
    for (int i = 0; i < 20 * 60 && truck->speed > 0.5f; ++i)
        step();
    const float stopped_in = braking_from - truck->get_placement().position.x;
    EXPECT_LT(truck->speed, 0.5f);
    EXPECT_GT(stopped_in, 0.6f * hand) << "hand " << hand;
    EXPECT_LT(stopped_in, 1.4f * hand) << "hand " << hand;
    std::printf("[sample drive] %.2f m/s after 15 s (hand 12.46), %.1f m along; stopped in %.1f m (hand %.1f)\n",
                reached, start.position.x - braking_from, stopped_in, hand);

    // From there a lap at 50 km/h with the lane-keeping law: round the far
    // bend past the pond, along the top straight and through the crossroads
    // back to where it stopped. Truck and trailer probe a road's ground
    // (14, 15) on every step, the truck stays within 1.5 m of its lane's
    // centre, and the trailer's angle to it stays under its limit.
    trailer->brake = 0.0f;
    lane_path_t lane = loop_lane();
    const float cruise = 50.0f / 3.6f;
    float offset = 0.0f;
    float last = lane.track(truck->get_placement().position, offset, lane.points.size());
    float lapped = 0.0f, worst_offset = 0.0f, worst_angle = 0.0f, top_speed = 0.0f;
    int off_road = 0, steps = 0;
    for (; steps < 240 * 60 && lapped < lane.length; ++steps) {
        keep_lane(*truck.get(), lane, cruise, offset);
        step();
        const placement_t now = truck->get_placement();
        const float along = lane.track(now.position, offset);
        float moved = along - last;
        if (moved < -0.5f * lane.length)
            moved += lane.length;
        lapped += moved;
        last = along;
        worst_offset = std::max(worst_offset, std::fabs(offset));
        top_speed = std::max(top_speed, truck->speed);
        const vec3_t truck_forward = quat_rotate_vector(now.orientation, {0.0f, 0.0f, -1.0f});
        const vec3_t trailer_forward = quat_rotate_vector(trailer->get_placement().orientation, {0.0f, 0.0f, -1.0f});
        worst_angle = std::max(worst_angle, std::fabs(std::atan2(
                                                truck_forward.x * trailer_forward.z - truck_forward.z * trailer_forward.x,
                                                truck_forward.x * trailer_forward.x + truck_forward.z * trailer_forward.z)));
        const auto on_road = [](int32_t group) { return group == 14 || group == 15; };
        if (!on_road(truck->ground_group) || !on_road(trailer->surface_code)) {
            if (off_road++ == 0)
                ADD_FAILURE() << "off the road at " << now.position.x << ", " << now.position.z << ": truck "
                              << truck->ground_group << ", trailer " << trailer->surface_code;
        }
    }
    EXPECT_GE(lapped, lane.length);
    EXPECT_LT(worst_offset, 1.5f);
    EXPECT_LT(worst_angle, box_data->max_trailer_truck_angle);
    EXPECT_NEAR(top_speed, cruise, 1.5f);
    EXPECT_TRUE(trailer->is_attached());
    std::printf("[sample lap] %.0f m in %.1f s, at most %.2f m off the lane centre, trailer at most %.1f degrees\n",
                lapped, float(steps) / 60.0f, worst_offset, worst_angle * 57.29578f);

    // Stopped and uncoupled, the trailer stands on its wheels and its
    // support sphere, the hook end held up at its coupled height, while the
    // truck drives on.
    truck->set_steering(0.0f);
    truck->throttle = 0.0f;
    truck->service_brake = 1.0f;
    trailer->brake = 1.0f;
    for (int i = 0; i < 30 * 60 && truck->speed > 0.05f; ++i)
        step();
    for (int i = 0; i < 60; ++i)
        step();
    const float hook_height = physics_trailer_hook_position(*trailer).y;
    trailer->disconnect();
    trailer->brake = 0.0f;
    const vec3_t parked = trailer->get_placement().position;
    for (int i = 0; i < 8 * 60; ++i) {
        keep_lane(*truck.get(), lane, 5.0f, offset);
        step();
    }
    const vec3_t left_at = trailer->get_placement().position;
    EXPECT_FALSE(trailer->is_attached());
    EXPECT_LT(trailer->speed, 0.1f);
    EXPECT_LT(std::hypot(left_at.x - parked.x, left_at.z - parked.z), 0.5f);
    EXPECT_NEAR(physics_trailer_hook_position(*trailer).y, hook_height, 0.2f);
    EXPECT_GT(vec3_t::length(truck->get_placement().position - left_at), 20.0f);
    std::printf("[sample uncoupled] the trailer moved %.3f m, hook at %.3f m (coupled %.3f m), truck %.1f m away\n",
                std::hypot(left_at.x - parked.x, left_at.z - parked.z), physics_trailer_hook_position(*trailer).y,
                hook_height, vec3_t::length(truck->get_placement().position - left_at));

    gearbox.reset();
    held.reset();
    truck.reset();
    box_owned.reset();
    truck_owned.reset();
    controller_->free_vehicle_data();
    release_the_map();
    expect_no_complaint();
}

// Every segment item of the sample map builds its visual step, second pass
// and collision without a line; a ray of the ground probe's group (24)
// straight down at the start placement answers the asphalt's group (14, a road's),
// one on the flat grass inside the loop the grass's (19), and one on the
// crossroads the prefab's (15).
TEST_F(sample_world, every_segment_of_the_sample_map_builds)
{
    ASSERT_TRUE(build_the_map());
    EXPECT_EQ(segments_.size(), 28u);  // 20 roads, the crossroads, 4 rows, 3 models
    // The pond (the water terrain of a terrain-only strip inside the far
    // bend) holds the one water level, at the ground's height.
    ASSERT_EQ(controller_->water_levels.size(), 1u);
    EXPECT_NEAR(controller_->water_levels[0]->level, 0.0f, 0.01f);
    EXPECT_EQ(ground_group(75.0f, -152.25f), 14);
    EXPECT_EQ(ground_group(75.0f, -130.0f), 19);
    // The dirt stamp on the inner terrain beside the start: its full cells
    // and its border each take a terrain piece of their own (after the base
    // grid). The terrain grid collides as its side's material, grass.
    const auto stamped = std::find_if(segments_.begin(), segments_.end(), [](const auto& segment) {
        const auto* road = dynamic_cast<const core_road_item_u*>(segment->owner.get());
        return road && road->stamps.count() == 1;
    });
    ASSERT_NE(stamped, segments_.end());
    const segment_t& beside_start = **stamped;
    ASSERT_EQ(beside_start.terrain_piece_count, 3u);
    for (uint32_t slot = 1; slot < 3; ++slot)
        EXPECT_GT(beside_start.pieces[uint32_t(beside_start.first_terrain_piece) + slot].indices.count(), 0u) << slot;
    EXPECT_EQ(ground_group(75.0f, -138.0f), 19);
    // Each town road ends against a row of houses across it: a ray along
    // either lane, at a cab's height from 5 m before the road's dead end,
    // meets their wall within 3 m past the end, where the truck once left
    // the world.
    for (const auto& [end_z, along] : {std::pair{35.0f, -1.0f}, std::pair{265.0f, 1.0f}})
        for (const float lane : {-2.25f, 2.25f}) {
            physics_ray_collision_t hit;
            ASSERT_TRUE(controller_->physics_scene->query_ray_closest(24, {lane, 1.5f, end_z - 5.0f * along},
                                                                      {0.0f, 0.0f, along}, 20.0f, hit))
                << end_z << " " << lane;
            EXPECT_GT(hit.distance, 5.0f) << end_z << " " << lane;
            EXPECT_LT(hit.distance, 8.0f) << end_z << " " << lane;
        }
    // Neighbouring terrain meets within 1 mm: along the loop each road's
    // last terrain rows on the next road's first rows, column by column;
    // the crossroads' corner pieces with their first and last rows on the
    // terrain of the roads at its nodes up to the corner, where the two rows
    // meet and stop.
    const auto vertex = [](const segment_t& segment, int32_t piece, uint32_t v) {
        return segment.origin_metres + segment.pieces[uint32_t(piece)].vertices[v].position;
    };
    // A road's terrain row k of a side (0 right, 1 left), column c.
    const auto road_vertex = [&](const core_road_item_u& road, uint32_t side, uint32_t k, uint32_t c) {
        const segment_t& segment = *road.get_segment();
        const uint32_t right = road.right.quad_count;
        const uint32_t base = side == 1 && right ? (right + 1) * (segment.step_count + 1) : 0;
        const uint32_t quads = side == 0 ? right : road.left.quad_count;
        return vertex(segment, segment.first_terrain_piece, base + k * (quads + 1) + c);
    };
    float worst_seam = 0.0f;
    uint32_t seams = 0;
    node_item_u* const l16 = node_at(-15, 150);
    for (node_item_u* node = node_at(15, 150); node != l16;) {
        const auto* a = static_cast<const core_road_item_u*>(node->forward_item.get());
        node = a->end_node();
        const auto* b = dynamic_cast<const core_road_item_u*>(node->forward_item.get());
        if (!b)
            break;
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t quads = side == 0 ? std::min(a->right.quad_count, b->right.quad_count)
                                             : std::min(a->left.quad_count, b->left.quad_count);
            for (uint32_t c = 0; c <= quads; ++c, ++seams)
                worst_seam = std::max(worst_seam, vec3_t::length(road_vertex(*a, side, a->get_segment()->step_count, c) -
                                                                 road_vertex(*b, side, 0, c)));
        }
    }
    EXPECT_EQ(seams, 15u * (17u + 7u));
    EXPECT_LT(worst_seam, 0.001f);
    // The outer bank along L8-L9 is made of 4 m quads and starts gently:
    // its first point beyond the road's edge 4 m out and 0.5 m up (the noise
    // comes in only further out), not a step at the edge. Rows 0 and N are
    // left out: the welds move them.
    {
        const auto* l8_l9 = static_cast<const core_road_item_u*>(node_at(0, -150)->forward_item.get());
        ASSERT_EQ(l8_l9->right.quad_count, 16u);
        const uint32_t rows = l8_l9->get_segment()->step_count;
        for (uint32_t k = 1; k < rows; ++k) {
            for (uint32_t c = 0; c < 16; ++c) {
                const vec3_t across = road_vertex(*l8_l9, 0, k, c + 1) - road_vertex(*l8_l9, 0, k, c);
                EXPECT_NEAR(std::hypot(across.x, across.z), 4.0f, 0.01f) << "row " << k << ", column " << c;
                if (c == 0) {
                    EXPECT_NEAR(across.y, 0.5f, 0.01f) << "row " << k;
                }
            }
        }
    }
    auto* crossroads = dynamic_cast<core_prefab_item_u*>(controller_->items.at(20));
    ASSERT_NE(crossroads, nullptr);
    std::vector<vec3_t> road_terrain;
    for (uint32_t i = 0; i < 4; ++i) {
        node_item_u* node = crossroads->get_node(i);
        kdop_item_u* other = node->forward_item.get() == crossroads ? node->backward_item.get() : node->forward_item.get();
        const segment_t& segment = *static_cast<core_road_item_u*>(other)->get_segment();
        for (uint32_t v = 0; v < segment.pieces[uint32_t(segment.first_terrain_piece)].vertices.count(); ++v)
            road_terrain.push_back(vertex(segment, segment.first_terrain_piece, v));
    }
    const segment_t& cross = *crossroads->get_segment();
    float worst_corner = 0.0f;
    for (int32_t piece = cross.first_terrain_piece; piece < cross.first_terrain_piece + 4; ++piece) {
        const segment_data_t& corner = cross.pieces[uint32_t(piece)];
        ASSERT_EQ(corner.vertices.count(), 3u * 5u);  // three edge points, four quads out
        for (const uint32_t row : {0u, 10u}) {
            const uint32_t open = prefab_terrain_row_open_columns(corner.vertices.data() + row, 4);
            EXPECT_GE(open, 1u) << piece;
            for (uint32_t v = row; v <= row + open; ++v) {
                float nearest = 1e30f;
                for (const vec3_t& at : road_terrain)
                    nearest = std::min(nearest, vec3_t::length(at - vertex(cross, piece, v)));
                worst_corner = std::max(worst_corner, nearest);
            }
        }
        EXPECT_LT(vec3_t::length(vertex(cross, piece, 4) - vertex(cross, piece, 14)), 0.001f) << piece;
    }
    EXPECT_LT(worst_corner, 0.001f);
    // The welds keep each terrain on its own side: on the four roads, for
    // 10 m out from the crossroads, the ground under both lanes is the
    // road's own surface at its height.
    for (uint32_t i = 0; i < 4; ++i) {
        const vec3_t at = crossroads->get_node(i)->position_metres();
        vec3_t out = at - vec3_t{0.0f, 0.0f, 150.0f};
        vec3_normalize(out);
        const vec3_t across{-out.z, 0.0f, out.x};
        for (float along = 0.5f; along < 10.0f; along += 0.5f)
            for (float lane : {-2.25f, 2.25f}) {
                const vec3_t point = at + out * along + across * lane;
                physics_ray_collision_t hit;
                ASSERT_TRUE(controller_->physics_scene->query_ray_closest(
                    24, point + vec3_t{0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 20.0f, hit));
                EXPECT_EQ(hit.shape ? hit.shape->group : 0u, 14u) << point.x << ", " << point.z;
                EXPECT_NEAR(hit.position.y, 0.0f, 0.05f) << point.x << ", " << point.z;
            }
    }

    // The crossroads' surface faces up, as the roads' does, and is asphalt
    // as theirs is: a wheel that meets it from above is pushed up, not
    // pulled through.
    for (const vec3_t& at : {vec3_t{-10.0f, 0.0f, 152.25f}, vec3_t{10.0f, 0.0f, 147.75f}}) {
        physics_ray_collision_t hit;
        ASSERT_TRUE(controller_->physics_scene->query_ray_closest(24, at + vec3_t{0.0f, 10.0f, 0.0f},
                                                                  {0.0f, -1.0f, 0.0f}, 20.0f, hit));
        ASSERT_NE(hit.shape, nullptr);
        EXPECT_EQ(hit.shape->group, 14u);
        EXPECT_GT(hit.normal.y, 0.9f) << at.x;
    }
    release_the_map();
    expect_no_complaint();
}

// A road whose mesh finishes after the crossroads' welds its terrain to the
// crossroads' node pieces again. Each node keeps its own piece: none takes
// the first node's, which would stack the four corners' ground (and their
// collision) on one corner, the ground under a wreck there counted four
// times over.
TEST_F(sample_world, a_road_welded_again_leaves_each_crossroads_corner_its_own)
{
    ASSERT_TRUE(build_the_map());
    auto* crossroads = dynamic_cast<core_prefab_item_u*>(controller_->items.at(20));
    ASSERT_NE(crossroads, nullptr);
    segment_t& cross = *crossroads->get_segment();
    ASSERT_EQ(cross.terrain_piece_count, 4u);
    const auto corners = [&] {
        std::vector<std::vector<vec3_t>> pieces;
        for (uint32_t t = 0; t < 4; ++t) {
            std::vector<vec3_t>& positions = pieces.emplace_back();
            for (const segment_vertex_t& vertex : cross.pieces[uint32_t(cross.first_terrain_piece) + t].vertices)
                positions.push_back(vertex.position);
        }
        return pieces;
    };
    const std::vector<std::vector<vec3_t>> before = corners();
    for (uint32_t i = 0; i < 4; ++i) {
        node_item_u* node = crossroads->get_node(i);
        kdop_item_u* other =
            node->forward_item.get() == crossroads ? node->backward_item.get() : node->forward_item.get();
        auto* road = dynamic_cast<core_road_item_u*>(other);
        ASSERT_NE(road, nullptr);
        segment_fix_neighbour_seams(*road);
    }
    const std::vector<std::vector<vec3_t>> after = corners();
    for (uint32_t t = 0; t < 4; ++t) {
        ASSERT_EQ(after[t].size(), before[t].size());
        for (size_t v = 0; v < after[t].size(); ++v)
            EXPECT_LT(vec3_t::length(after[t][v] - before[t][v]), 0.001f) << "corner " << t << ", vertex " << v;
        for (uint32_t u = 0; u < t; ++u)
            EXPECT_GT(vec3_t::length(after[t][0] - after[u][0]), 1.0f) << "corners " << u << " and " << t;
    }
    release_the_map();
    expect_no_complaint();
}

// The ground round the crossroads lies once: a probe straight down within
// 60 m meets the crossroads' collision at most once, facing up, and never
// at the height of a road's ground there. The corner pieces once ran on
// past the square's corners, folded over themselves (the far part facing
// down) and lay on the roads' ground, three faces on one spot at y = 0
// that the solver could not settle a wheel on.
TEST_F(sample_world, the_ground_round_the_crossroads_lies_once)
{
    ASSERT_TRUE(build_the_map());
    auto* crossroads = dynamic_cast<core_prefab_item_u*>(controller_->items.at(20));
    ASSERT_NE(crossroads, nullptr);
    // Probes off the lines where the crossroads meets the roads and off the
    // diagonals of its square: one down such a line meets two edges.
    for (float x = -59.6f; x <= 60.0f; x += 1.5f)
        for (float z = 90.3f; z <= 210.0f; z += 1.5f) {
            array_dyn_t<physics_ray_collision_t> hits;
            controller_->physics_scene->query_ray_all(24, {x, 10.0f, z}, {0.0f, -1.0f, 0.0f}, 20.0f, hits);
            uint32_t on_crossroads = 0;
            for (uint32_t i = 0; i < hits.count(); ++i) {
                if (!hits[i].shape || hits[i].shape->owner != crossroads)
                    continue;
                ++on_crossroads;
                EXPECT_GT(hits[i].normal.y, 0.0f) << x << ", " << z;
                for (uint32_t j = 0; j < hits.count(); ++j)
                    if (hits[j].shape && hits[j].shape->owner != crossroads)
                        EXPECT_GT(std::fabs(hits[j].position.y - hits[i].position.y), 0.2f) << x << ", " << z;
            }
            EXPECT_LE(on_crossroads, 1u) << x << ", " << z;
        }
    release_the_map();
    expect_no_complaint();
}

// A second build of the map and the archive from the same staged data gives
// the bytes of the first: the map tool and the packer leave nothing to
// chance (time, order of a listing, addresses).
TEST(sample_world_build, a_second_build_gives_the_same_map_and_archive)
{
    test::temp_folder_t folder;
    const std::filesystem::path copy = std::filesystem::path(folder.path()) / "base";
    std::filesystem::copy(staged_data(), copy, std::filesystem::copy_options::recursive);
    std::filesystem::remove(copy / "map" / "sample.mbd");
    const std::string map = std::string(MAKE_MAP_EXE) + " '" + MAP_DESCRIPTIONS_DIR + "/sample.json' '" +
                            copy.string() + "' /map/sample.mbd";
    ASSERT_EQ(std::system(map.c_str()), 0);
    const std::string archive = (std::filesystem::path(folder.path()) / "base.vkp").string();
    const std::string pack = std::string(VKP_PACK_EXE) + " '" + copy.string() + "' '" + archive + "'";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    EXPECT_EQ(test::read_text_file((copy / "map" / "sample.mbd").string()),
              test::read_text_file(staged_data() + "/map/sample.mbd"));
    const std::string built = test::built_base_archive_path();
    const std::string first = test::read_text_file(built);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(test::read_text_file(archive) == first);
}

// A job starts with the rig at its depot facing the depot's direction, the
// trailer behind: the road runs under the whole rig (the truck's front 4 m
// ahead, a box trailer's end 16 m behind), so no rig starts over the edge
// of the map.
TEST_F(sample_world, every_depot_has_the_road_under_a_starting_rig)
{
    ASSERT_TRUE(build_the_map());
    for (const char* depot : {"depot_a", "depot_b"}) {
        const auto* link = dynamic_cast<const kdop_link_u*>(find_unit_by_name(kdop_link_u::link_name(depot).c_str()));
        ASSERT_TRUE(link && link->item) << depot;
        const node_item_u& node = *link->item->get_node(0);
        const vec3_t at = node.position_metres();
        const vec3_t ahead = node.direction;
        // On the road's own surface: ground beside it lies beyond the guard
        // rails and the road's boundary, which a truck starting there could
        // not cross.
        for (float along = -16.0f; along <= 4.0f; along += 1.0f)
            EXPECT_EQ(ground_group(at.x + ahead.x * along, at.z + ahead.z * along), 14) << depot << " " << along;
    }
}

// A new job's state on the sample map: the truck from its defaults, the
// road train's two trailers and the truck all at depot_a, the clock at the
// job's start of the day, the location's compression, the target at
// depot_b. A depot that is not on the map fails with the job manager's line.
TEST_F(sample_world, a_new_jobs_state_stands_at_its_start_depot)
{
    ASSERT_TRUE(load_sample_map());
    resource_server_u* server = game_resource_server(*controller_.get());
    location_u* location = server ? server->find_location("location.default") : nullptr;
    ASSERT_NE(location, nullptr);
    controller_->load_vehicle_definitions(location);
    controller_->load_location_storages(location);
    register_unit_type(engine_->bank(), &game_state_u::descriptor);
    register_unit_type(engine_->bank(), &vehicle_u::descriptor);
    ASSERT_EQ(controller_->cargo.at(2)->items.count(), 2u);

    auto unit_name = [](const unit_base_t* unit) {
        string_dyn_t name;
        unit->get_name(name);
        return std::string(name.c_str());
    };
    owner_ptr_t<job_data_u> job;
    job.move_assign(create_default_unit<job_data_u>());
    job->start_name.assign_cstr("depot_a");
    job->end_name.assign_cstr("depot_b");
    job->cargo_name.assign_cstr(unit_name(controller_->cargo.at(2)).c_str());
    job->truck_name.assign_cstr(unit_name(controller_->truck_storage->vehicles.at(0)).c_str());
    job->start_time = 1500;
    job->odometer = 1234;
    job->fuel_relative = 0.5f;
    owner_ptr_t<game_state_u> state;
    state.move_assign(create_default_unit<game_state_u>());
    ASSERT_TRUE(state->setup_for_job(*job.get(), *location));

    EXPECT_EQ(state->game_time, 60.0f);
    EXPECT_EQ(state->game_time_secs, 0.0f);
    ASSERT_NE(state->truck.get(), nullptr);
    EXPECT_EQ(state->truck->permanent_vehicle_data.get(), controller_->truck_storage->vehicles.at(0));
    EXPECT_EQ(state->truck->odometer, 1234u);
    EXPECT_EQ(state->truck->fuel_relative, 0.5f);
    EXPECT_EQ(state->cargo.get(), controller_->cargo.at(2));
    ASSERT_EQ(state->trailers.count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(state->trailers.at(i)->cargo.get(), controller_->cargo.at(2)->items.at(i));
        EXPECT_EQ(state->trailers.at(i)->permanent_vehicle_data.get(), controller_->cargo.at(2)->items.at(i)->trailer.get());
    }
    const auto* start = dynamic_cast<const kdop_link_u*>(find_unit_by_name("kdop_link.depot_a"));
    const auto* end = dynamic_cast<const kdop_link_u*>(find_unit_by_name("kdop_link.depot_b"));
    ASSERT_TRUE(start && end);
    ASSERT_EQ(state->vehicle_positions.count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(state->vehicle_positions[i].position, start->item->get_node(0)->position_metres()) << i;
        EXPECT_EQ(state->vehicle_positions[i].orientation, state->vehicle_positions[0].orientation) << i;
    }
    EXPECT_TRUE(state->trailer_connected);
    EXPECT_EQ(state->target_pos, end->item->get_node(0)->position_metres());
    EXPECT_EQ(state->time_compression_normal, location->time_compression_coef);
    EXPECT_EQ(state->time_compression_city, location->city_time_compression_coef);
    EXPECT_EQ(state->fake_slow_down, location->fake_slow_down);

    job->start_name.assign_cstr("nowhere");
    EXPECT_FALSE(state->setup_for_job(*job.get(), *location));
    EXPECT_TRUE(log_.has("Kdop link 'nowhere' not found!", LOG_ERROR));
}

}  // namespace
}  // namespace zarel
