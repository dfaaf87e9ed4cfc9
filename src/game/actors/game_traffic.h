// The game's traffic: the vehicle records of a drive and what the traffic
// manager leaves to the game: each vehicle's definition, its painted models,
// wheels, cargo and trailer, its scene light, the player's own record, and
// the drawing of the vehicles with their shadow and headlight decals.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "game/actors/road_scene_light.h"
#include "gamesup/hookup/particle_set.h"
#include "gamesup/traffic/core_traffic.h"
#include "render/pct_vertex.h"
#include "zlcore/math/mt_random.h"

namespace zarel {

class cargo_item_u;
class kdop_item_u;
struct global_packets_t;
class location_u;
class material_u;
class road_look_u;
class model_object_u;
class physics_trailer_u;
class pp_array_t;
class pp_scene_light_u;
class r_draw_context_t;
class rynpp_paint_u;
class rynpp_model_u;
class traffic_u;
struct sysmem_mesh_t;

class traffic_vehicle_t : public core_traffic_vehicle_t {
public:
    traffic_vehicle_t();
    traffic_vehicle_t(traffic_vehicle_t&&) noexcept;
    traffic_vehicle_t& operator=(traffic_vehicle_t&&) noexcept;
    ~traffic_vehicle_t() override;

    // The game's models, packets and trailer go first (the trailer off the
    // manager's list), then the core's reset.
    void reset() override;
    // The trailer, its vehicle and its place in the manager's list let go.
    void release_trailer();
    // The game's vehicle answers from its curve rather than from its body.
    vec3_t get_direction() const override { return direction; }
    float get_speed() const override { return speed; }

    owner_ptr_t<model_inst_u> cargo_model;
    link_ptr_t<cargo_item_u> truck_cargo;
    owner_ptr_t<rynpp_paint_u> paint_packet;
    owner_ptr_t<pp_scene_light_u> scene_light_packet;
    // The trailer and the vehicle it was built from live as long as the
    // record holds them; `trailer` links the physical one.
    owner_ptr_t<physics_trailer_u> trailer_body;
    owner_ptr_t<core_vehicle_u> trailer_vehicle_owned;
    // What the body model's particle hookups read: the flag word of the
    // frame and where the vehicle stands.
    std::unique_ptr<vehicle_particle_state_t> particle_state;
    // The manager whose trailer list holds this record's trailer.
    traffic_u* traffic = nullptr;
};

// Whether the map shows the item this frame, so that a vehicle on it may be
// drawn: an item of the visible list, or a road or prefab whose segment is
// shown; never one a cut plane hides.
bool traffic_item_seen(const kdop_item_u* item);

// One decal batch of a frame: four vertices and six indices a quad.
struct traffic_decal_batch_t {
    traffic_decal_batch_t();
    ~traffic_decal_batch_t();
    traffic_decal_batch_t(const traffic_decal_batch_t&) = delete;
    traffic_decal_batch_t& operator=(const traffic_decal_batch_t&) = delete;

    // Appends the corners (the template's colour and coordinates) and the
    // quad's indices (0, 1, 2, 2, 1, 3) after the vertices already there.
    void add_quad(const pct_vertex_t templ[4], const vec3_t corners[4]);
    void clear();
    uint32_t vertex_count() const;
    uint32_t index_count() const;

    std::unique_ptr<sysmem_mesh_t> mesh;
};

class traffic_u : public core_traffic_u {
    ZL_UNIT_CLASS_CUSTOM(traffic_u, core_traffic_u)

    // The trailers are bodies and joints of the drive's physics world: they
    // go with the manager's bodies, before that world does.
    void destroy_attributes() override;
    unit_base_t* clone() const override { return clone_unit_of_class(&descriptor, this); }

    traffic_u();
    ~traffic_u() override;

    // The location's traffic settings (none: the defaults, and the most
    // vehicles), then the manager's init. A vehicle count the table cannot
    // hold is cut to it, logged.
    void configure(const location_u* location);
    // The records, the manager's init, the two decal batches, and in a
    // drive every traffic definition's models made once.
    void init(uint32_t count) override;
    void update(float dt) override;
    // An attachable truck's cargo and trailer, four in five times.
    void generate_trailer(core_traffic_vehicle_t& vehicle, bool physical) override;
    // A truck of the current picks on the outer lane, half the time while
    // fewer than eight trailers drive; otherwise the slot's pool car.
    void choose_model_instance(core_traffic_vehicle_t& vehicle, bool outer_lane) override;
    void create_model_instance(core_traffic_vehicle_t& vehicle) override;
    // The truck's rule: a road look's scene light in tunnels, the sun's
    // ambient elsewhere.
    void update_scene_light(core_traffic_vehicle_t& vehicle) override;
    // An index at or past the record count is a broken contract.
    core_traffic_vehicle_t& get_vehicle(uint32_t index) override;
    void update_actor_traffic_vehicle() override;
    // The shapes of the drive's truck: chassis, cabin and wheels.
    bool is_player_truck_shape(const physics_shape_t& shape) const override;

    // The body, low-detail, cargo and wheel models with their paint and
    // scene light. A colour outside the table (no colour file) paints white.
    void set_up_vehicle(traffic_vehicle_t& vehicle, uint32_t color_index, bool with_wheels);
    // The visible vehicles, their wheels and trailers; outside the
    // reflection pass also their shadow and headlight decals.
    void draw_vehicles(r_draw_context_t& view, bool reflection_pass);
    // One standing vehicle outside the table (a parked car) at its
    // placement: the low-detail model when asked for and made, else the
    // body with its wheels; its shadow joins this frame's batch, which
    // draw_vehicles hands over after the map. False when the view does not
    // see it.
    bool draw_parked_vehicle(r_draw_context_t& view, traffic_vehicle_t& vehicle, const placement_t& at,
                             bool low_detail);
    // The four per-frame decal buffers emptied: the scene drawing does it
    // before each pass.
    void clear_decals();

    // The shadow and headlight decals of one vehicle, added to the
    // batches; exposed for the tests.
    void add_shadow_decal(const traffic_vehicle_t& vehicle, const placement_t& at);
    void add_headlight_decal(const traffic_vehicle_t& vehicle);
    // Where wheel i of the vehicle is drawn (world placement).
    placement_t wheel_placement(const traffic_vehicle_t& vehicle, const placement_t& at, uint32_t i) const;
    vec3_t wheel_position(const traffic_vehicle_t& vehicle, const placement_t& at, uint32_t i) const;

    pct_vertex_t shadow_quad[4];
    pct_vertex_t light_quad[4];
    traffic_decal_batch_t shadow_batch;
    // Its own index list: a frame may hold more headlights than shadows.
    traffic_decal_batch_t light_batch;
    bool visible = true;
    std::vector<traffic_vehicle_t> vehicles;
    // The frame time of the last update, for the scene light blends.
    float frame_dt = 0.0f;

private:
    // A placement's axes: right (+x), up (+y) and back (+z), worked out
    // once a vehicle for its decals and wheels.
    struct axes_t {
        vec3_t right, up, back;
    };
    static axes_t axes_of(const quat_t& q);
    // shift: from world positions to the view's origin, near the vehicle.
    void add_shadow_quad(const traffic_vehicle_t& vehicle, const placement_t& at, const axes_t& a,
                         const vec3_t& shift);
    void add_headlight_quad(const traffic_vehicle_t& vehicle, const vec3_t& right, const vec3_t& back,
                            const vec3_t& shift);
    // The truck's rule for one scene light: the road look's extra light on
    // a road item, else the sun at the map's shade of the position; the
    // blend runs faster the slower the vehicle.
    void follow_road_light(pp_scene_light_u* light, const global_packets_t& globals, const kdop_item_u* item,
                           const vec3_t& position, float speed);
    // The decal batches draw with the scene's packets at the view's origin.
    void bind_decal_packets(r_draw_context_t& view);
    void warm_up_models();
    void draw_vehicle_shadow(const traffic_vehicle_t& vehicle, const placement_t& at, const axes_t& a,
                             const vec3_t& shift);
    void draw_wheels(r_draw_context_t& view, traffic_vehicle_t& vehicle, const placement_t& at, const axes_t& a,
                     const vec3_t& shift);

    resource_tie_t<material_u> shadow_material_;
    resource_tie_t<material_u> light_material_;
    std::shared_ptr<pp_array_t> decal_packets_;
    rynpp_model_u* decal_model_packet_ = nullptr;
    road_scene_light_rule_t road_light_rule_{"[traffic_u]"};
    // Names a model lacks are said while the models are warmed, not at
    // every spawn.
    bool warming_up_ = false;
    // The decals are written relative to the drawn view's origin.
    int32_t decal_origin_[3] = {0, 0, 0};
    // Kept between frames so that a frame allocates nothing.
    std::vector<traffic_vehicle_t*> drawn_trailers_;
    struct drawn_wheels_t {
        traffic_vehicle_t* vehicle;
        placement_t at;
        axes_t axes;
        vec3_t shift;
    };
    std::vector<drawn_wheels_t> drawn_wheels_;
    // The player's coupled trailers, listed anew each frame.
    std::vector<const physics_trailer_u*> actor_trailers_;
};

// The game's offence records: kept and saved with the game, read by nobody
// yet.
class police_ctrl_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(police_ctrl_u, unit_t)

    police_ctrl_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    array_dyn_t<float> offence_timer;
    array_dyn_t<uint32_t> offence_counter;
    array_dyn_t<bool> offence_valid;
    mt_random_t random;
};

}  // namespace zarel
