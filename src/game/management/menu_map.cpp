// The menu's scene of a location: its map, the camera's path, a clear
// weather at 11:00, the map prepared around the camera's first view without
// a time limit, the parked truck, and the segment cache filled, the loading
// screen stepping along.
#include <memory>
#include <string>
#include <vector>

#include "game/game_proc.h"
#include "game/management/map_path.h"
#include "game/management/menu_ctrl.h"
#include "game/rain_effect.h"
#include "game/weather.h"
#include "game/weather_defs.h"
#include "game/world/location.h"
#include "gamesup/camera/debug_camera.h"
#include "gamesup/management/kdop_tree.h"
#include "gamesup/management/kdop_visitors.h"
#include "gamesup/segment/segment_cache.h"
#include "render/render_view.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/quat.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// The menu's camera stands this high above the map's start without a path.
constexpr float start_eye_height = 3.0f;

bool clear_at_menu_time(const weather_profile_u& profile)
{
    if (profile.fault()[0])
        return false;
    const weather_profile_state_u* slot = profile.get_state_at_time(uint32_t(menu_ctrl_u::menu_minute));
    const weather_state_u* first = slot && slot->states.count() > 0 ? slot->states.at(0) : nullptr;
    return first && first->fog_density <= menu_ctrl_u::clear_fog_density;
}

}  // namespace

uint32_t pick_clear_weather_profile(const weather_flow_u& flow)
{
    std::vector<uint32_t> clear;
    for (uint32_t i = 0; i < flow.profiles.count(); ++i)
        if (const weather_profile_u* profile = flow.profiles.at(i); profile && clear_at_menu_time(*profile))
            clear.push_back(i);
    if (clear.empty())
        return 0;
    // Scales a draw from 0 to 32767 to an index: 16384 with three clear profiles gives 49152 >> 15
    // = 1. The 64-bit product cannot overflow, and a larger draw is held to the last entry below.
    const uint32_t pick = uint32_t((int64_t(rand()) * int64_t(clear.size())) >> 15);
    return clear[pick < clear.size() ? pick : clear.size() - 1];
}

void menu_ctrl_u::load_menu_map(location_u& location)
{
    // The former map goes first, then the location's vehicle definitions and storages are loaded
    // ahead of its map. A map that is missing or fails to load is logged, and the camera, weather
    // and truck are still set up.
    clear_map();
    load_vehicle_definitions(&location);
    load_location_storages(&location);

    const std::string path = game_map_path(location.map_path.c_str());
    // The file declared in this condition lives through the else branches, which is why load_map
    // can still read from it.
    if (std::unique_ptr<file_t> file = fs_open_read(path.c_str()); !file)
        log_error("Map %s doesn't exist !", path.c_str());
    else if (!load_map(file.get(), nullptr))
        log_error("Error loading map %s", path.c_str());

    // Has to follow the map load, since without camera points the eye is put 3 m above
    // start_placement. place_camera also makes the menu's camera the active one, which the
    // preparation below reads.
    camera_path.build(location);
    if (!camera_path.points.empty())
        place_camera(camera_path.points.front());
    else
        place_camera(placement_t{start_placement.position + vec3_t{0.0f, start_eye_height, 0.0f}, quat_t{}});

    weather.reset();
    owner_ptr_ret_t<weather_u> made = create_default_unit<weather_u>();
    weather.adopt(made);
    // When the flow cannot be loaded the weather unit stays, but no time or profile is set on it.
    if (weather && weather_load_flow(*weather.get(), location, location.weather_flow.c_str()) && weather->flow) {
        const uint32_t profile = pick_clear_weather_profile(*weather->flow.get());
        string_dyn_t name;
        weather_flow_profile_name(*weather.get(), profile, name);
        weather_set_time(*weather.get(), name.c_str(), uint32_t(menu_minute), 1.0f, 1.0f);
        if (weather->rain_effect)
            weather->rain_effect->set_sound_group(menu_sound_group);
    }

    if (core_camera_u* eye = get_active_camera()) {
        camera_view_t seen;
        eye->fill_view(seen);
        frustum_draw_context_t view;
        fill_frustum_view(view, seen, eye->far_plane);
        compute_view_boxes(view);
        const placement_t at = eye->get_placement();
        const vec3_t forward = quat_rotate_vector(at.orientation, vec3_t{0.0f, 0.0f, -1.0f});
        // The same view is walked 700 times, each time with a new visitor, so preparation can get
        // further with every pass before the menu is shown. A map without a tree root skips this.
        if (const kdop_bounds_t* root = tree(0).root())
            for (uint32_t i = 0; i < prepare_walks; ++i) {
                segment_prepare_visitor_t visitor(*this, at.position, forward);
                walk(visitor, root);
            }
    }

    setup_menu_truck(location);

    for (uint32_t i = 0; i < cache_updates; ++i) {
        // Steps fall at i = 0, 30, ... 690, which makes 24 over the 700 updates. They run even
        // without a segment cache, so the loading screen's progress does not depend on it.
        if (i % cache_updates_per_step == 0)
            loading_step();
        if (segment_cache)
            segment_cache->update();
    }
    if (game_proc_t* g = game())
        g->set_reflection_sources(true);
}

}  // namespace zarel
