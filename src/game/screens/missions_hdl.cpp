/*
 * Lists the job offers, details the chosen one and lets the player accept, cancel or restart a
 * job. build_offer_list() fills two lists in step, one with the row texts and one to pick from,
 * whose row values are indices into the career's job_list. A choice in the text list selects the
 * same row in the other, and a choice there fills the detail rows, the vehicle preview, the map
 * pins and the condition icons. Accepting, cancelling and going back set a flag before closing a
 * window, and hidden() acts on it. Views are looked up by id at each use and may be absent.
 */
#include "game/screens/missions_hdl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/menu_ctrl.h"
#include "game/screens/pause_menu_hdl.h"
#include "game/screens/text_helpers.h"
#include "game/screens/widgets/ui_gauge.h"
#include "game/screens/widgets/ui_vehicle.h"
#include "game/weather_defs.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "input/input_events.h"
#include "render/canvas.h"
#include "sound/sound_system.h"
#include "system/console.h"
#include "system/log.h"
#include "ui/button.h"
#include "ui/button_common.h"
#include "ui/frame_common.h"
#include "ui/list.h"
#include "ui/localizer.h"
#include "ui/text_common.h"
#include "ui/ui_event.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(missions_hdl_u, "missions_hdl")

namespace {

// The game mode by which the "exit" command knows that the drive was left
// from the job screens.
constexpr int32_t game_mode_left_from_jobs = 2;
// Key event modifier bits the input system sets for a repeated key.
constexpr uint8_t key_repeat_bits = 0x30;
constexpr uint16_t key_scan_t = 20;

// The kind check makes the static_cast valid. A null or empty name, an unknown name, a unit that
// is not live and a unit of another class all give null, so callers test only the result.
template <typename T>
T* named_live(const char* name)
{
    unit_t* found = name && *name ? find_unit_by_name(name) : nullptr;
    if (!found || !found->is_live() || !unit_class_is_kind_of(found, &T::descriptor))
        return nullptr;
    return static_cast<T*>(found);
}

// The job manager names an offer's depots by their units' own names; a
// depot unit named "mission." + that name is taken first.
const mission_point_data_u* mission_point_named(const char* name, std::string& looked_up)
{
    // looked_up keeps the prefixed name even when the plain one is found. offer_row_text() logs it
    // when both lookups fail, so a missing depot "a" is reported as "mission.a".
    looked_up = std::string("mission.") + (name ? name : "");
    if (const auto* point = named_live<mission_point_data_u>(looked_up.c_str()))
        return point;
    return named_live<mission_point_data_u>(name);
}

// Every failure on the way (no handler, no window, a window or view that is not live) comes back
// as null, which lets the callers guard each use with a single test.
ui::view_u* view_in(const ui::handler_u* handler, uint32_t id)
{
    ui::window_u* window = handler ? handler->window_link.get() : nullptr;
    if (!window || !window->is_live())
        return nullptr;
    ui::view_u* view = window->find_view_by_id(id, false);
    return view && view->is_live() ? view : nullptr;
}

// Among the window's own children only: the pins share their ids with
// views deeper in some windows' trees.
ui::view_u* direct_child(const ui::handler_u* handler, uint32_t id)
{
    ui::window_u* window = handler ? handler->window_link.get() : nullptr;
    if (!window || !window->is_live())
        return nullptr;
    for (uint32_t i = 0; i < window->my_children.count(); ++i)
        if (ui::view_u* child = window->my_children.at(i); child && child->is_live() && child->id == id)
            return child;
    return nullptr;
}

// The cast of a null view is null too, so an absent view and a view that is not a list look the
// same to the caller.
ui::list_u* list_in(const ui::handler_u* handler, uint32_t id)
{
    return dynamic_cast<ui::list_u*>(view_in(handler, id));
}

job_manager_u* career()
{
    game_proc_t* game = game_process();
    return game ? game->job_manager.get() : nullptr;
}

job_world_t current_job_world()
{
    game_proc_t* game = game_process();
    if (!game)
        return {};
    // Only a menu controller has routes to offer; under any other controller, or none, the cast
    // gives null and job_world() is called without them.
    auto* menu = dynamic_cast<menu_ctrl_u*>(core_ctrl_u::current());
    return game->job_world(menu ? &menu->job_routes() : nullptr);
}

const location_u* current_location(const job_world_t& world)
{
    const job_manager_u* jobs = career();
    if (!jobs || !world.server)
        return nullptr;
    return world.server->find_location(jobs->location.c_str());
}

std::string localized_trimmed(const char* key)
{
    // Trimming comes after the lookup, so it is the localized text that loses its outer blanks. A
    // null key is looked up as an empty one.
    std::string text = localize(key ? key : "");
    trim_whitespace(text);
    return text;
}

// A city when it has one, else the depot.
std::string place_of(const mission_point_data_u& point)
{
    const char* place = point.city_name.c_str()[0] != '\0' ? point.city_name.c_str() : point.depot_name.c_str();
    return localized_trimmed(place);
}

// The mask names exactly the three fields filled in here, so a field added to the row needs its
// bit as well. The flag becomes the row's enabled state: offer texts are added with 0, the rows to
// pick from and the detail rows with 1.
void add_row(ui::list_u* list, const std::string& text, uint32_t value, uint8_t flag)
{
    ui::list_item_t item;
    item.row.text = text;
    item.row.value = value;
    item.row.enabled = flag;
    item.mask = ui::LIST_FIELD_TEXT | ui::LIST_FIELD_VALUE | ui::LIST_FIELD_ENABLED;
    list->add_item(item);
}

// The origin's or destination's rows: a city gets its own row, the depot
// shifted up under it.
void add_place_rows(ui::list_u* list, const char* key, const mission_point_data_u* point)
{
    if (!point)
        return;
    // Longer names are cut to fit the buffer. City A with depot B gives the key, a bar and "A," in
    // the first row, then a blank, a bar and B in the second, so that the key is not repeated.
    char line[512];
    if (point->city_name.c_str()[0] != '\0') {
        std::snprintf(line, sizeof line, "%s|%s,", key, point->city_name.c_str());
        add_row(list, line, 0, 1);
        std::snprintf(line, sizeof line, " |<offset vshift=-7>%s", point->depot_name.c_str());
        add_row(list, line, 0, 1);
        return;
    }
    std::snprintf(line, sizeof line, "%s|%s", key, point->depot_name.c_str());
    add_row(list, line, 0, 1);
}

// The map position, metres, to the location picture's pixels.
void world_to_picture(const location_u& location, float x, float z, float& ux, float& uy)
{
    // The offset is in metres and is added before scaling: with offset 1000 and coefficient 0.1, x
    // = 234 gives 123.4 and so pixel 123. The vertical result counts down from the picture's top
    // edge, which is why callers subtract it from there.
    ux = std::floor((location.world_to_ui_offs.x + x) * location.world_to_ui_coef.x);
    uy = std::floor((location.world_to_ui_offs.y + z) * location.world_to_ui_coef.y);
}

// One end of the route on the picture: its label and pin, both hidden when
// the map has no link to the depot.
void place_pin(ui::handler_u* handler, const location_u* location, const ui::view_u& picture, const char* point_name,
               const mission_point_data_u* point, const char* label_kind, uint32_t label_id, uint32_t pin_id)
{
    ui::view_u* label = view_in(handler, label_id);
    ui::view_u* pin = direct_child(handler, pin_id);
    const std::string link_name = kdop_link_u::link_name(point_name);
    const auto* link = named_live<kdop_link_u>(link_name.c_str());
    const kdop_item_u* item = link ? link->item.get() : nullptr;
    const node_item_u* node = item && item->get_node_count() > 0 ? item->get_node(0) : nullptr;
    // A missing link, a link without an item and an item without nodes all end here. Label and pin
    // are hidden so that they do not go on marking the previous job's place.
    if (!node) {
        log_error("[missions] Kdop link '%s' not found!", link_name.c_str());
        if (label)
            label->set_visible(false);
        if (pin)
            pin->set_visible(false);
        return;
    }
    // Without the location the picture has no scale: the pin stays where
    // it is.
    if (!location)
        return;
    const vec3_t p = node->position_metres();
    float ux = 0.0f;
    float uy = 0.0f;
    world_to_picture(*location, p.x, p.z, ux, uy);
    const ui::ui_rect_t at = picture.coords();
    if (label) {
        const std::string value = std::string(label_kind) + "|" + (point ? point->depot_name.c_str() : "");
        set_view_value(label, value.c_str());
        label->refresh(4);
        // UI heights grow upwards, so the picture's pixel row is taken off its top edge. With the
        // picture's left at 100 and top at 700, pixel (200, 50) moves the label to (236, 618).
        label->move_to(ux + at.left - 64.0f, at.top - uy - 32.0f);
        label->set_visible(true);
    }
    if (pin) {
        // The area is 44 units square, centred across the pin and starting 4 above its bottom
        // edge: a pin from 100 to 164 with its bottom at 300 gets 110 to 154 by 304 to 348.
        const ui::ui_rect_t c = pin->coords();
        const float middle = (c.left + c.right) * 0.5f;
        pin->area_l = middle - 22.0f;
        pin->area_r = middle + 22.0f;
        pin->area_b = c.bottom + 4.0f;
        pin->area_t = c.bottom + 48.0f;
        pin->has_area = true;
        pin->refresh(2);
        pin->set_visible(true);
    }
}

// One slot number picks both the icon view and the tooltip entry, which keeps the text in
// show_tooltip() matched to the picture. A null tooltips means that the handler is not this page,
// and then only the picture is set.
void set_icon(ui::handler_u* handler, std::array<std::string, missions_hdl_u::tooltip_count>* tooltips,
              uint32_t slot, const condition_icon_t& icon)
{
    if (ui::view_u* view = view_in(handler, missions_hdl_u::first_icon + slot))
        set_view_value(view, icon.material);
    if (tooltips)
        (*tooltips)[slot] = icon.tooltip;
}

// Slots 0 to 3 hold weather, time of day, visibility and distance. Each has its own source: the
// job's weather profile for 0 and 2, the location for 1 and its progress data for 3. A slot whose
// source is absent is not touched, so the other icons still get set.
void show_condition_icons(ui::handler_u* handler, const job_data_u& job, const job_world_t& world,
                          const location_u* location)
{
    auto* page = dynamic_cast<missions_hdl_u*>(handler);
    auto* tooltips = page ? &page->tooltips : nullptr;
    const weather_profile_u* profile = nullptr;
    if (const weather_flow_u* flow = world.weather_flow) {
        // find_profile() answers with a signed index, and a negative one means no such profile; it
        // has to be ruled out before the conversion to unsigned.
        const int32_t index = flow->find_profile(job.weather_profile_name.c_str());
        profile = index >= 0 ? flow->profiles.at(uint32_t(index)) : nullptr;
    }
    if (profile) {
        const condition_icon_t weather = missions_hdl_u::weather_icon(profile->weather_type);
        if (weather.material[0] != '\0')
            set_icon(handler, tooltips, 0, weather);
    }
    if (location)
        set_icon(handler, tooltips, 1,
                 missions_hdl_u::time_of_day_icon(location->daylight_start, location->daylight_stop, job.start_time));
    // A loaded flow's profiles have slots of nonzero length.
    if (profile && profile->wstates.count() > 0)
        if (const weather_profile_state_u* state = profile->get_state_at_time(job.start_time))
            if (const weather_state_u* first = state->states.count() > 0 ? state->states.at(0) : nullptr)
                set_icon(handler, tooltips, 2, missions_hdl_u::visibility_icon(first->fog_density));
    if (location && location->progress_data) {
        // Brings the location's reference distance to the unit of job.distance, which the detail
        // row prints as miles, and stretches it by the location's time compression, so that
        // distance_icon() compares like with like.
        const float reference = location->progress_data->reference_distance * 0.001f * job_manager_u::mile_factor *
                                location->time_compression_coef;
        set_icon(handler, tooltips, 3, missions_hdl_u::distance_icon(job.distance, reference));
    }
}

}  // namespace

void trim_whitespace(std::string& text)
{
    static constexpr const char* blanks = " \t\n\r\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // The tail goes first because erasing the front would shift the positions. At least one
    // character is not blank by now, so the search from the end finds it and the + 1 cannot wrap.
    text.erase(text.find_last_not_of(blanks) + 1);
    text.erase(0, first);
}

// The %g format drops trailing zeros and keeps six significant digits: 0.85 becomes "0.85" and 1
// becomes "1".
void set_view_float(ui::view_u* view, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", double(value));
    set_view_value(view, text);
}

condition_icon_t missions_hdl_u::weather_icon(int32_t weather_type)
{
    static constexpr condition_icon_t icons[] = {
        {"weather_clear.mat", "@@ui_itooltip_weather_clear@@"},
        {"weather_cloudy.mat", "@@ui_itooltip_weather_cloudy@@"},
        {"weather_overcast.mat", "@@ui_itooltip_weather_overcast@@"},
        {"weather_rain.mat", "@@ui_itooltip_weather_rain@@"},
        {"weather_snow.mat", "@@ui_itooltip_weather_snow@@"},
        {"weather_thunder.mat", "@@ui_itooltip_weather_thunder@@"},
    };
    // A type outside 0 to 5 gives a default icon; show_condition_icons() checks its material for
    // emptiness and then leaves the weather icon alone.
    if (weather_type < 0 || weather_type >= int32_t(std::size(icons)))
        return {};
    return icons[weather_type];
}

// Unsigned as the day's minutes are: a start before the day's first light
// (two hours ahead of it) counts as the next day's.
condition_icon_t missions_hdl_u::time_of_day_icon(uint32_t daylight_start, uint32_t daylight_stop,
                                                  uint32_t start_time)
{
    // With daylight from 360 to 1200 the middle m is 780. Sunset then starts at 1140, evening at
    // 990, noon at 720 and morning at 420, with sunrise before that. A start at 300 is sunrise,
    // while one at 60 lies before 240, becomes 1500 and shows as sunset. The tests run from the
    // latest period back, so each needs only its lower bound; reordering them would break that.
    const uint32_t s = daylight_start;
    const uint32_t e = daylight_stop;
    const uint32_t m = s + (e - s) / 2;
    uint32_t t = start_time;
    if (t < s - 120)
        t += 1440;
    if (t >= e - 60)
        return {"time_sunset.mat", "@@ui_itooltip_time_sunset@@"};
    if (t >= m + (e - m) / 2)
        return {"time_evening.mat", "@@ui_itooltip_time_evening@@"};
    if (t >= m - 60)
        return {"time_noon.mat", "@@ui_itooltip_time_noon@@"};
    if (t >= s + 60)
        return {"time_morning.mat", "@@ui_itooltip_time_morning@@"};
    return {"time_sunrise.mat", "@@ui_itooltip_time_sunrise@@"};
}

// Both limits belong to the clearer side: 0.002 is still clear and 0.01 is still mist, and only a
// density above that counts as fog.
condition_icon_t missions_hdl_u::visibility_icon(float fog_density)
{
    if (fog_density <= 0.002f)
        return {"visibility_clear.mat", "@@ui_itooltip_vis_clear@@"};
    if (fog_density <= 0.01f)
        return {"visibility_mist.mat", "@@ui_itooltip_vis_mist@@"};
    return {"visibility_fog.mat", "@@ui_itooltip_vis_fog@@"};
}

// Against a reference of 100, a distance of 95 is long, 70 is middle and 40 is short. The larger
// share has to be tested first, as a long distance passes the second test too. A reference of 0
// makes every distance long.
condition_icon_t missions_hdl_u::distance_icon(uint32_t distance, float reference_miles)
{
    const float d = float(distance);
    if (d >= 0.9f * reference_miles)
        return {"distance_long.mat", "@@ui_itooltip_dist_long@@"};
    if (d >= 0.65f * reference_miles)
        return {"distance_middle.mat", "@@ui_itooltip_dist_middle@@"};
    return {"distance_short.mat", "@@ui_itooltip_dist_short@@"};
}

// Laid out over the whole UI area in reference units, without pixel
// rounding, so that the scale does not depend on the screen. The canvas's
// own area is left as it is: a page may be shown between two draws.
float missions_hdl_u::cargo_name_scale(const char* name)
{
    const ui::ui_globals_t& globals = ui::ui_globals();
    const rect_t area{0.0f, float(globals.reference_width), float(globals.reference_height), 0.0f};
    char text[1024];
    // Two lookups are at work: this one localizes the name, and the one around the whole text
    // below resolves the encoding key inside the font tag.
    std::snprintf(text, sizeof text, "<font face=/font/@@encoding@@/small.font>%s</font>", localize(name ? name : ""));
    // The canvas state is shared, so the pixel mode is put back right after the measurement;
    // otherwise later drawing would run in the mode chosen here.
    const bool pixel_mode = canvas_state.pixel_mode;
    canvas_state.pixel_mode = false;
    const rect_t bounds = canvas_draw_text(localize(text), area);
    canvas_state.pixel_mode = pixel_mode;
    return name_scale_for_width(std::fabs(bounds.right - bounds.left));
}

// Builds the text of one row, or returns false and leaves out untouched when a unit is missing.
// build_offer_list() then adds the offer to neither list, which keeps their rows aligned.
bool missions_hdl_u::offer_row_text(const job_data_u& offer, std::string& out)
{
    const auto* cargo = named_live<cargo_data_u>(offer.cargo_name.c_str());
    std::string origin_name;
    std::string destination_name;
    const auto* origin = mission_point_named(offer.start_name.c_str(), origin_name);
    const auto* destination = mission_point_named(offer.end_name.c_str(), destination_name);
    // Names the first missing unit in the order cargo, origin, destination; null means that all
    // three were found and may be used below.
    const char* missing = !cargo ? offer.cargo_name.c_str()
                          : !origin ? origin_name.c_str()
                          : !destination ? destination_name.c_str()
                                         : nullptr;
    if (missing) {
        log_error("[missions] Offer left out: unit '%s' not found", missing);
        return false;
    }
    std::string depot = localized_trimmed(origin->depot_name.c_str());
    // One closing full stop is dropped from the depot name; the empty test has to come first, as
    // back() needs a character.
    if (!depot.empty() && depot.back() == '.')
        depot.pop_back();
    std::string clock;
    append_clock_time(offer.start_time, clock);
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", double(cargo_name_scale(cargo->name.c_str())));
    // The fields between the bars are name scale, reward, cargo, origin, destination, start time
    // and origin depot, in that order. The places are already localized, while the cargo name goes
    // in as it is stored.
    out = std::string(scale) + "|" + std::to_string(offer.reward) + "|" + cargo->name.c_str() + "|" +
          place_of(*origin) + "|" + place_of(*destination) + "|" + clock + "|" + depot;
    return true;
}

void missions_hdl_u::attached()
{
    if (ui::view_u* panel = view_in(this, anim_view)) {
        anim_view_id = int32_t(anim_view);
        anim_type = anim_from_above;
        home_rect = panel->coords();
    }
    for (uint32_t pin : {start_pin, end_pin})
        if (ui::view_u* view = view_in(this, pin))
            view->set_enabled(false);
    // A pin and its label show once a job has placed them.
    for (uint32_t id : {start_pin, start_label, end_pin, end_label})
        if (ui::view_u* view = view_in(this, id))
            view->set_visible(false);
}

void missions_hdl_u::shown()
{
    // Both flags are cleared on each show because hidden() acts on them; a value left from the
    // last visit would accept or leave again.
    accepted = false;
    exit_action = 0;
    build_offer_list();
    job_manager_u* jobs = career();
    const job_world_t world = current_job_world();
    // Without a career location (a preview drive) the marker has no place on
    // the picture.
    if (ui::view_u* marker = view_in(this, truck_marker))
        marker->set_visible(false);
    if (jobs) {
        uint32_t points = 0;
        uint32_t next_points = 0;
        const uint32_t level = jobs->get_location_level(world, jobs->location.c_str(), points, next_points);
        if (const location_u* location = current_location(world)) {
            // Serves as the rank names when the location has no progress data, so that
            // show_rank_progress() can be called either way.
            static const array_dyn_t<string_dyn_t> no_names;
            const job_manager_data_u* progress = location->progress_data.get();
            show_rank_progress(*this, progress ? progress->level_name : no_names, level, points, next_points,
                               jobs->all_locations_at_max_level(world));
            const char* name = jobs->location.c_str();
            // The picture's value is the part after the first dot: "a.b" gives "b", and a name
            // without a dot is used whole.
            const char* dot = std::strchr(name, '.');
            set_view_value(view_in(this, location_picture), dot ? dot + 1 : name);
            place_truck_marker(*location);
            if (progress) {
                char text[64];
                std::snprintf(text, sizeof text, "%u|current", level);
                set_view_value(view_in(this, level_text), text);
                // A location file may name fewer ranks than it has levels.
                const char* rank = level < progress->level_name.count() ? progress->level_name[level].c_str() : "";
                set_view_value(view_in(this, rank_text), rank);
            }
        }
    }
    // The old group is saved before the switch so that hidden() can bring it back.
    saved_sound_group = sound_active_group();
    sound_set_active_group(page_sound_group);
    input_clear_key_queue();
    if (ui::list_u* list = list_in(this, offer_text_list); list && list->row_count() > 0) {
        // The last job's row is selected again if it exists. No job, or an index past the end such
        // as 5 in a list of 3, falls back to row 0. The lists must have been rebuilt by now, since
        // the row count is read here.
        const uint32_t last = jobs ? jobs->last_job_idx : job_manager_u::no_job;
        const int32_t row = last == job_manager_u::no_job || last >= uint32_t(list->row_count()) ? 0 : int32_t(last);
        list->select_item(row, true);
    }
    if (ui::view_u* panel = view_in(this, tooltip_panel))
        panel->set_visible(false);
    static constexpr const char* key_colour = "<color value=FF61b6e7>";
    static constexpr const char* text_colour = "<color value=FFC2C2C2>";
    std::string keys;
    impulse_key_text(148, keys, key_colour, text_colour);
    std::string hint = localize("@@ui_f1_tip@@");
    // The text colour is set again after the key names, so that the rest of the hint does not take
    // on the key colour.
    const std::string trigger = std::string(key_colour) + keys + text_colour;
    // Only the first placeholder is replaced; a translation without one is shown unchanged.
    if (const size_t at = hint.find("$TRIGGER$"); at != std::string::npos)
        hint.replace(at, std::strlen("$TRIGGER$"), trigger);
    set_view_value(view_in(this, hint_text), hint.c_str());
}

void missions_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    // A negative group means that there is none to restore.
    if (saved_sound_group >= 0)
        sound_set_active_group(saved_sound_group);
    show_job_detail(this, nullptr);
    if (accepted) {
        ui::list_u* rows = list_in(this, offer_row_list);
        job_manager_u* jobs = career();
        const int32_t row = rows ? rows->selected_row : -1;
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_VALUE;
        // The row's value, not its number, is the index into job_list. If offer 1 was left out for
        // a missing unit, row 1 carries the value 2. The value is checked against the list as it
        // is now, and a list without a selection accepts nothing.
        if (jobs && row >= 0 && rows->get_item(row, item) && item.row.value < jobs->job_list.count())
            jobs->accept_job(current_job_world(), item.row.value);
        return;
    }
    // Reached only when no job was accepted. With exit_action still 0, as when the window is
    // hidden just to be shown again with new offers, neither branch runs.
    if (exit_action == exit_to_pause) {
        ui::window_u* pause = ui::ui_find_window("menu", "pause", false);
        auto* menu = pause ? dynamic_cast<base_menu_hdl_u*>(pause->handler()) : nullptr;
        if (!menu) {
            log_error("[missions] No pause menu to go back to");
            return;
        }
        menu->open();
    } else if (exit_action == exit_cancelled) {
        // The job was cancelled from a paused drive: the pause that brought
        // the player here ends as any other way out of it does.
        leave_pause(true);
    }
}

void missions_hdl_u::build_offer_list()
{
    ui::list_u* texts = list_in(this, offer_text_list);
    ui::list_u* rows = list_in(this, offer_row_list);
    if (texts)
        texts->clear_items();
    if (rows)
        rows->clear_items();
    show_job_detail(this, nullptr);
    job_manager_u* jobs = career();
    if (!jobs)
        return;
    std::string text;
    // Each offer goes into both lists or neither, so equal row numbers mean the same offer.
    // on_event() depends on this when it carries a selection from the text list to the row list by
    // its index.
    for (uint32_t i = 0; i < jobs->job_list.count(); ++i) {
        const job_data_u* offer = jobs->job_list.at(i);
        if (!offer || !offer_row_text(*offer, text))
            continue;
        if (rows)
            add_row(rows, "", i, 1);
        if (texts)
            add_row(texts, text, i, 0);
    }
    if (ui::view_u* more = view_in(this, new_offers_button)) {
        const job_world_t world = current_job_world();
        uint32_t points = 0;
        uint32_t next_points = 0;
        const uint32_t level = jobs->get_location_level(world, jobs->location.c_str(), points, next_points);
        const location_u* location = current_location(world);
        const job_manager_data_u* progress = location ? location->progress_data.get() : nullptr;
        // New offers can be asked for only at the location's top level: with 3 level-up limits the
        // button appears from level 3 on. A location without progress data hides it.
        more->set_visible(progress && level >= progress->level_up_limit.count());
    }
}

// Takes any handler, so it works on whatever window has views with these ids. A null job empties
// the detail list and the preview and returns early, leaving the pins and icons as they were.
void missions_hdl_u::show_job_detail(ui::handler_u* handler, const job_data_u* job)
{
    ui::list_u* rows = list_in(handler, detail_list);
    if (rows)
        rows->clear_items();
    if (auto* preview = dynamic_cast<ui_vehicle_u*>(view_in(handler, vehicle_preview)))
        preview->set_job(job);
    if (!job)
        return;
    const auto* cargo = named_live<cargo_data_u>(job->cargo_name.c_str());
    // Filled by both lookups below but not read here: a missing depot just leaves out its rows,
    // and a missing cargo shows an empty name.
    std::string looked_up;
    const auto* origin = mission_point_named(job->start_name.c_str(), looked_up);
    const auto* destination = mission_point_named(job->end_name.c_str(), looked_up);
    if (rows) {
        char line[512];
        std::snprintf(line, sizeof line, "@@ui_cargo@@|%s", cargo ? cargo->name.c_str() : "");
        add_row(rows, line, 0, 1);
        add_place_rows(rows, "@@ui_origin@@", origin);
        add_place_rows(rows, "@@ui_destination@@", destination);
        std::snprintf(line, sizeof line, "@@ui_distance@@|%u mi", job->distance);
        add_row(rows, line, 0, 1);
    }
    const job_world_t world = current_job_world();
    const location_u* location = current_location(world);
    const ui::view_u* picture = view_in(handler, location_picture);
    if (picture) {
        place_pin(handler, location, *picture, job->end_name.c_str(), destination, "end", end_label, end_pin);
        place_pin(handler, location, *picture, job->start_name.c_str(), origin, "start", start_label, start_pin);
    }
    show_condition_icons(handler, *job, world, location);
}

// Only marks the choice and closes the jobs window around this page; the job itself is accepted in
// hidden(). The flag is set after the window has been found, so a failed lookup leaves nothing
// pending, and before close(), so that hidden() sees it.
void missions_hdl_u::accept_selected()
{
    ui::list_u* rows = list_in(this, offer_row_list);
    if (!rows || rows->selected_row < 0)
        return;
    ui::window_u* jobs = ui::ui_find_window("menu", "jobs", false);
    auto* frame = jobs ? dynamic_cast<base_menu_hdl_u*>(jobs->handler()) : nullptr;
    if (!frame) {
        log_error("[missions] No jobs window to close");
        return;
    }
    accepted = true;
    frame->close();
}

// The active job is failed first, then the game mode and exit_action are set, and only then does
// the page close, because hidden() reads exit_action to decide how to leave the pause.
void missions_hdl_u::cancel_job()
{
    game_proc_t* game = game_process();
    if (job_manager_u* jobs = career())
        jobs->fail_active_job(current_job_world());
    if (game)
        game->game_mode = game_mode_left_from_jobs;
    exit_action = exit_cancelled;
    close();
}

// Receives the action code that on_event() gave to ask_confirmation(); any other code does
// nothing.
void missions_hdl_u::on_confirmed(int32_t action)
{
    if (action == cancel_action)
        cancel_job();
    else if (action == restart_action)
        restart_drive();
}

// Counts from 1 while the tooltips count from 0: icon view 701 is i = 1 and shows tooltips[0]. The
// range check guards that subtraction.
void missions_hdl_u::show_tooltip(uint32_t i)
{
    if (i < 1 || i > tooltip_count)
        return;
    set_view_value(view_in(this, tooltip_text), tooltips[i - 1].c_str());
    ui::view_u* icon = view_in(this, 700 + i);
    ui::view_u* panel = view_in(this, tooltip_panel);
    if (!icon || !panel)
        return;
    const ui::ui_rect_t at = icon->coords();
    const ui::ui_rect_t box = panel->coords();
    const float w = box.right - box.left;
    const float h = box.top - box.bottom;
    // Centres the panel on the icon, above it for the first four icons and below it for the rest.
    // For an icon from 100 to 140 with its top at 500 and bottom at 460, a panel 200 by 60 goes to
    // x = 20 and y = 504 above, or y = 396 below.
    const float x = (at.left + at.right) * 0.5f - w * 0.5f;
    const bool above = i <= 4;
    const float y = above ? at.top + 4.0f : at.bottom - h - 4.0f;
    if (ui::view_u* pointer = view_in(this, tooltip_pointer_above))
        pointer->set_visible(above);
    if (ui::view_u* pointer = view_in(this, tooltip_pointer_below))
        pointer->set_visible(!above);
    // move_by() takes a shift, so the panel's present corner is subtracted from the wanted one.
    panel->move_by(x - box.left, y - box.bottom, 3);
    panel->set_visible(true);
}

void missions_hdl_u::place_truck_marker(const location_u& location)
{
    const ui::view_u* picture = view_in(this, location_picture);
    ui::view_u* marker = view_in(this, truck_marker);
    const core_ctrl_u* controller = core_ctrl_u::current();
    // shown() has already hidden the marker, so leaving here keeps it out of sight.
    if (!picture || !marker || !controller)
        return;
    const vec3_t p = controller->get_player_position();
    float ux = 0.0f;
    float uy = 0.0f;
    world_to_picture(location, p.x, p.z, ux, uy);
    const ui::ui_rect_t at = picture->coords();
    marker->move_to(ux + at.left - 16.0f, at.top - uy - 16.0f);
    marker->set_visible(true);
    if (auto* gauge = dynamic_cast<ui_gauge_u*>(marker)) {
        // Brings the angle into 0 up to but not including 360 for the gauge: -90 becomes 270 and
        // 360 becomes 0. One turn either way is added or taken off at most.
        float heading = quat_to_euler_degrees(controller->get_player_rotation()).x;
        if (heading < 0.0f)
            heading += 360.0f;
        else if (heading >= 360.0f)
            heading -= 360.0f;
        gauge->set_value_now(heading);
    }
}

bool missions_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    const uint32_t id = sender ? sender->id : 0;
    switch (code) {
    case ui::UI_MSG_SELECTED:
        if (id >= first_icon && id < first_icon + tooltip_count)
            show_tooltip(id - 700);
        return false;
    case ui::UI_MSG_DESELECTED:
        if (id >= first_icon && id <= 719)
            if (ui::view_u* panel = view_in(this, tooltip_panel))
                panel->set_visible(false);
        return false;
    case ui::UI_MSG_CLICKED:
        switch (id) {
        case new_offers_button:
            if (job_manager_u* jobs = career())
                jobs->generate_jobs(current_job_world(), false);
            // Hiding and showing the window again makes shown() rebuild the list from the new
            // offers and select a row.
            if (ui::window_u* window = window_link.get()) {
                ui::hide_window(window);
                ui::show_window(window, 0);
            }
            return true;
        case accept_button:
            accept_selected();
            return true;
        case cancel_button:
            // Nothing is cancelled yet; the work waits for on_confirmed() with this action code.
            ask_confirmation("@@ui_cancel_job_warn@@", cancel_action);
            return true;
        case restart_button:
            ask_confirmation("@@ui_restart_job_warn@@", restart_action);
            return true;
        case back_button:
            // A true parameter only starts the button's press, with its time at zero and a click
            // sound; the page is not closed in this branch. Otherwise exit_action is set before
            // close(), so that hidden() opens the pause menu.
            if (parameter && *static_cast<const bool*>(parameter)) {
                press_view_id = back_button;
                press_time = 0.0f;
                play_click_sound();
            } else {
                exit_action = exit_to_pause;
                close();
            }
            return true;
        default:
            return false;
        }
    case ui::UI_MSG_KEY_DOWN: {
        // While the delay from an earlier key is still running, keys are passed on unhandled, so a
        // held Escape does not press the button again at once.
        if (!parameter || key_delay > 0.0f)
            return false;
        const auto& key = *static_cast<const ui::ui_key_message_t*>(parameter);
        if (key.key == ui::UI_KEY_ESCAPE) {
            // A back button the window hides is not pressed either.
            auto* back = dynamic_cast<ui::button_u*>(view_in(this, back_button));
            if (!back || !back->is_visible())
                return false;
            back->activate();
            key_delay = key_repeat_delay;
            return true;
        }
        // Only repeats of this key are swallowed, and each restarts the delay; its first press
        // returns false and stays available to others.
        if (key.key == key_scan_t && (key.modifiers & key_repeat_bits) != 0) {
            key_delay = key_repeat_delay;
            return true;
        }
        return false;
    }
    case ui::UI_MSG_LIST_CHOSEN: {
        const auto* row = static_cast<const ui::list_message_t*>(parameter);
        if (id == offer_text_list) {
            // Selecting the same row number in the row list is enough, as the two lists are filled
            // in step; the detail is filled when that list reports its own choice.
            if (ui::list_u* rows = list_in(this, offer_row_list); rows && row && row->index >= 0)
                rows->select_item(row->index, true);
            return true;
        }
        if (id == offer_row_list) {
            const job_manager_u* jobs = career();
            // The row's value is checked against job_list before use. A choice without a valid row
            // gives a null offer, which clears the detail instead of leaving the old one up.
            const job_data_u* offer =
                jobs && row && row->index >= 0 && row->value < jobs->job_list.count() ? jobs->job_list.at(row->value)
                                                                                      : nullptr;
            show_job_detail(this, offer);
            return true;
        }
        return false;
    }
    case ui::UI_MSG_LIST_DOUBLE_CLICK:
        // Either list may be double-clicked, but accept_selected() looks at the row list's
        // selection, which follows the text list through the choice message above.
        if (id == offer_text_list || id == offer_row_list) {
            accept_selected();
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace zarel
