// The game's map controller base, over the engine's map controller; the
// game, menu and editor controllers derive from it. It gives the map files
// the game's identity and turns stored kind codes into item units.
//
// It also keeps the game's tuning data, exchanges the day and night effects
// of the map's buildings and light maps, animates the scene's animated
// packets, and hands engine code the scene's packet arrays.
//
// A controller with a weather answers the engine's weather hooks from it
// and draws the weather's sky.
#pragma once

#include <cstdint>
#include <memory>

#include "game/management/pp_array.h"
#include "gamesup/management/core_ctrl.h"

namespace zarel {

class activation_player_t;
class cached_job_routes_t;
class job_routes_t;
class map_job_routes_t;
class cargo_data_u;
class prefab_alteration_data_u;
class core_environment_u;
class effect_u;
class frustum_draw_context_t;
struct environment_target_t;
class game_data_u;
class location_u;
class model_object_u;
class pp_camera_u;
class r_context_t;
class r_framebuffer_t;
struct r_view_t;
class weather_u;

// The effect kinds (tags) of the building and light-map effects that the
// map's segments exchange between day and night.
enum day_night_effect_kind_t : uint32_t {
    EFFECT_building_day = 15,
    EFFECT_building_night = 16,
    EFFECT_building_env_day = 17,
    EFFECT_building_env_night = 18,
    EFFECT_lightmap_day = 19,
    EFFECT_lightmap_night = 20,
};
constexpr uint32_t first_day_night_effect = EFFECT_building_day;
constexpr uint32_t day_night_effect_count = 6;
// The effect file each kind is made from.
const char* day_night_effect_name(uint32_t kind);
// The kind a piece's effect of this kind becomes at night (or by day); 0 for
// a kind that stays.
uint32_t day_night_replacement(uint32_t kind, bool night);
// The exchange on every piece of the segment whose material has an effect:
// `effects` holds the effect of each kind from 15 on (null for one that is
// missing, which leaves the piece's material without an effect). Then the
// segment's item is told whether it is day.
void switch_day_night_effects(segment_t& segment, bool night,
                              effect_u* const (&effects)[day_night_effect_count]);
// Whether an effect file is a water effect: its name ends in "water.rfx".
bool is_water_effect_name(const char* file_name);

class base_ctrl_u : public core_ctrl_u {
    ZL_UNIT_CLASS_CUSTOM(base_ctrl_u, core_ctrl_u)

    base_ctrl_u();
    ~base_ctrl_u() override;
    // The environment, the game data and the location's data, then the map
    // controller's parts.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Loading-screen steps of a load without a location's own count.
    static constexpr uint32_t default_loading_count = 46;

    // Stored in every map this game writes; maps of other games are refused.
    static constexpr uint64_t game_id = 1581043;

    uint64_t get_game_id() const override { return game_id; }
    uint32_t get_game_map_version() const override { return 0; }
    bool accept_game_map_version(uint32_t version) const override { return version == 0; }
    // "Unsupported item type !" for the unused codes, unknown ones and the
    // kinds whose class is not there yet. Roads start with the first look
    // and terrain profile of the resource server.
    owner_ptr_ret_t<kdop_item_u> new_item(uint32_t kind) override;
    // Replaces the resource server with a new one, then loads through it.
    void load_resources(bool definitions) override;
    // The building and light-map effects of the segment's pieces to the
    // controller's day or night.
    void switch_segment_materials(segment_t* segment) override;
    // The animated packets, then the map's frame.
    void update(float dt) override;
    // The same answers in the game, menu and editor controllers.
    bool effect_test_no_surface(uint32_t effect_flags) const override { return effect_flags & 0x10; }
    bool effect_test_model_no_surface(uint32_t effect_flags) const override { return effect_flags & 0x50010; }
    bool effect_test_pass(uint32_t effect_flags) const override { return effect_flags & 0x83000; }
    bool effect_test_secondary_projection(uint32_t effect_flags) const override
    {
        return (effect_flags & 0x700000) == 0x100000;
    }
    // The steps of the loading screen of a location by its unit name: the
    // count of "/def/loading_" + the name after its first "." + ".kul";
    // the default count for an empty (or null) name or a file that fails.
    static uint32_t read_loading_count(const char* location_name);
    // The vehicle definitions and storages of a location, each list emptied
    // first; an empty storage name reads no file. Without a location they
    // are the fixed files the sample world ships.
    void load_vehicle_definitions(const location_u* location);
    void load_location_storages(const location_u* location);
    // Every city the data has, which the map's city items link to.
    void load_cities();
    using core_ctrl_u::load_vehicle_definitions;
    // The models of the traffic trucks, cars and trailers loaded before any
    // traffic spawns: an instance of every look of each definition's model
    // and low-detail model, and, for trucks and cars, of the cargo models and
    // trailers of the cargo units their `cargoes` name, each made and let go
    // at once. Answers the instances made.
    uint32_t precache_traffic_models();
    // The player's truck and HUD as the activation items see them; none
    // outside a drive with a truck.
    virtual activation_player_t* activation_player() const { return nullptr; }
    // The road lengths between the mission points of this map, each pair
    // searched once while the map stays.
    job_routes_t& job_routes();
    // Both forget the lengths of the map before.
    void clear_map() override;
    bool load_map(file_t* file, const int32_t* offset) override;
    // The location's traffic speed (location_traffic_speed).
    float get_traffic_speed_max() const override;

    // The location's cargo catalogue, its special cargo and its prefab
    // alterations.
    owner_array_t<cargo_data_u> cargo;
    owner_array_t<cargo_data_u> special_cargo;
    owner_array_t<prefab_alteration_data_u> prefab_alterations;

    // The collision group of the substance's game material; 13 without one.
    uint32_t get_substance_collision_group(uint32_t substance) const override;
    // The weather's values; without a weather (the editor) the engine's: no
    // rain, no fog, full shadows. The light's position and direction stay
    // the engine's until the weather has its sun and moon.
    float get_rain_intensity() const override;
    float get_fog_density() const override;
    vec3_t get_light_position() const override;
    vec3_t get_light_direction() const override;
    float get_shadow_intensity() const override;
    void set_fog_enabled(int32_t enabled) override;

    // The scene's packet arrays (null before the scene's packets exist).
    // The extra-light array of an index past the two is the standard array,
    // with an error line: the index comes from a road look's light number.
    shared_pp_array_t get_extra_light_packets(uint32_t index) const;
    shared_pp_array_t get_unlit_truck_packets() const;
    shared_pp_array_t get_slave_light_packets() const;
    shared_pp_array_t get_animated_packets() const;
    shared_pp_array_t get_standard_packets() const;
    shared_pp_array_t get_identity_camera_packets() const;
    pp_camera_u* get_camera_packet() const;
    // A packet array of the scene's packets with a model packet of the
    // model's own; a light n > 0 puts the scene's extra light n - 1 in the
    // light slot (the standard light, logged, past the two).
    void setup_model_packets(model_object_u* model, uint32_t light = 0) const;

    // The horizontal scroll of the animated texture-coordinate packet's two
    // matrices and the animated paint's pulse, each of a 3 s period.
    void animate_time_packets(float dt);
    // The weather's sky (the environment's without a weather) around the
    // view's camera, in the pipeline's sky mode: behind everything else.
    virtual void draw_sky(r_draw_context_t& view);
    // The identity camera with a model packet of its own: the sun and moon
    // are placed in front of the eye already.
    const packet_array_t* get_view_space_packets() const override;
    // A mirror shows the scene from its own eye, left and right exchanged as
    // in a glass, with the sky the main view has behind the map.
    void draw_mirror_scene(render_view_t& view, r_draw_context_t& context) override;

    // Every frame, before anything of the main view: each water level's
    // reflection (base_ctrl_scene.cpp).
    void prepare_frame() override;
    // Into each water level's target, the scene as seen from below the
    // water: the sky, and with bit 0 of "g_reflection" the map and its
    // movers, cut at the water's surface. Nothing without water or a
    // camera.
    void render_water_reflections();
    // The sky on the six faces of the generic environment cube, seen from
    // the position; nothing without a weather or the target.
    void render_view(const vec3_t& position);
    // The environment target of the index (environment_targets.h) while it
    // renders; none where the controller has no game process.
    virtual environment_target_t* environment_target(uint32_t index) const;
    // The world packets' camera and the scene's camera packets from the
    // eye (relative to the view's cells).
    void set_view_camera_packets(const r_draw_context_t& view, const placement_t& eye, bool mirrored);
    // Binds and clears the cube's face (device face = face + 3) and places
    // the view at the centre looking through it, a quarter turn both ways out
    // to far; the camera packets turn the sky packet with the face too and
    // every scene light follows the new eye. False, nothing bound, for a
    // centre the view cannot hold.
    bool begin_cube_face(r_context_t& context, r_framebuffer_t* framebuffer, uint32_t face, const vec3_t& centre,
                         float far, const r_view_t& face_view, const mat4_t& projection,
                         frustum_draw_context_t& view);

    // Squared metres: how far the map is drawn around the eye. The vehicle
    // reflection lowers it for its pass, together with the signs' and
    // traffic lights' short distance.
    static constexpr float full_view_distance_squared = 360000.0f;
    float view_distance_squared = full_view_distance_squared;

    // The live weather, made by the concrete controller.
    owner_ptr_t<weather_u> weather;
    // Loaded with the resources; null when "/def/game_data.kul" fails.
    owner_ptr_t<game_data_u> game_data;
    // The sky and light of a controller without weather.
    owner_ptr_t<core_environment_u> environment;
    // The phases (seconds) of the two scrolls and the pulse.
    float scroll_phase[2] = {0.0f, 0.0f};
    float pulse_phase = 0.0f;

protected:
    mutable shared_pp_array_t view_space_packets_;
    std::unique_ptr<map_job_routes_t> map_routes_;
    std::unique_ptr<cached_job_routes_t> cached_routes_;
    // The effect of each day/night kind from 15 on that the map's resources
    // hold, null for one they lack.
    virtual void find_day_night_effects(effect_u* (&effects)[day_night_effect_count]) const;
};

// A view from a world position with the rotation, anchored at the
// position's 1/256 m cells so that what is drawn near it stays exact. False
// (the view untouched) for a position the cells cannot hold.
bool place_frustum_view(frustum_draw_context_t& view, const vec3_t& world, const quat_t& rotation);
// The view (and its eye relative to the cells) as a water surface at the
// level shows it: the eye lowered by twice its height over the level, its
// pitch negated and its roll 180 - roll.
void mirror_view_at_level(r_draw_context_t& view, placement_t& eye, float level);

// One step of a phase of period P (seconds): advanced by dt and wrapped
// into [0, |P|), answering phase / P; 0 (the phase kept) for |P| below
// 0.00001.
float advance_phase(float& phase, float dt, float period);

// The unit class of each kind code, as the game's factory makes it; null
// where the game has none (yet).
const unit_descriptor_t* game_item_descriptor(uint32_t kind);

}  // namespace zarel
