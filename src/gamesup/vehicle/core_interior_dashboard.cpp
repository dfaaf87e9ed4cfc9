// The cab's dashboard display: the display modes and the warning screen,
// day and night, and the texts of temperatures, distances, speeds and fuel.
#include <cmath>
#include <cstdio>
#include <limits>

#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/vehicle/vehicle_data.h"

namespace zarel {

namespace {

constexpr float km_to_miles = 0.6213712f;
// Above this wear the warning screen takes the display.
constexpr float warning_wear = 0.67f;
// Text entry i belongs to the view with id 1000 + 10 * i, so entry 3 is view 1030. The ids have to
// stay in step with the indices that dashboard_texts fills.
constexpr int32_t first_dashboard_view = 1000;
constexpr int32_t warning_screen_view = 400;
constexpr int32_t display_view = 500;
constexpr int32_t fuel_bar_view = 1075;
constexpr int32_t day_view = 10;
constexpr int32_t night_view = 20;

// Truncated towards zero and held inside the type: a reading that is no
// number or beyond the type never reaches an undefined conversion.
template <typename T>
T truncated(float value)
{
    if (!(value == value))
        return 0;
    // A double holds the limits of both 32-bit types exactly, while a float would round 2147483647
    // up to 2147483648 and the bound checks would be off by one.
    const double t = std::trunc(double(value));
    if (t <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (t >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(t);
}

// The format must take exactly one %lld. Signed and unsigned 32-bit values both widen to long long
// unchanged, and a text beyond 47 characters is cut.
std::string printed(const char* format, long long value)
{
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The fraction is dropped, not rounded: 80 km/h is 49.7 mph and reads "49 mph". A negative speed
// reads 0, because the target type is unsigned.
std::string speed_text(float kmh, bool miles)
{
    return miles ? printed("%lld mph", truncated<uint32_t>(kmh * km_to_miles))
                 : printed("%lld km/h", truncated<uint32_t>(kmh));
}

}  // namespace

// An entry without a value tells the caller to leave that view's text alone. Entries 4 and 7 are
// never filled here: set_dashboard_text writes view 4, and view 7 is the fuel bar.
std::array<std::optional<std::string>, 11> dashboard_texts(const dashboard_readings_t& r)
{
    std::array<std::optional<std::string>, 11> texts;
    const int32_t t = r.outside_temperature;
    texts[0] = printed("%lld", t);
    // Oil and water never read colder than the air outside: a reading of 0 with 15 outside shows
    // 15.
    texts[1] = printed("%lld", std::max(truncated<int32_t>(r.oil_temperature), t));
    texts[9] = printed("%lld", std::max(truncated<int32_t>(r.water_temperature), t));
    texts[3] = r.miles ? printed("%lldmi", truncated<uint32_t>(float(r.odometer_km) * km_to_miles))
                       : printed("%lldkm", r.odometer_km);
    texts[2] = speed_text(r.speed_kmh, r.miles);
    texts[10] = speed_text(r.cruise_kmh, r.miles);
    // The controllers of this system supply no clock text.
    texts[5] = std::string();
    const float litres = r.tank_size * r.fuel_relative;
    texts[6] = printed("%lld l", truncated<int32_t>(litres));
    // Without a consumption the range is unknown: the entry stays.
    if (r.consumption > 0.0f) {
        // Consumption counts as litres per km here: 400 litres at 0.5 give 800 km, or "497 mi".
        const float km = litres / r.consumption;
        texts[8] = r.miles ? printed("%lld mi", truncated<int32_t>(km * km_to_miles))
                           : printed("%lld km", truncated<int32_t>(km));
    }
    return texts;
}

// Everything tied to the old window is cleared first, so a null window simply leaves the cab
// without a dashboard.
void core_interior_u::attach_dashboard(owner_ptr_ret_t<ui::window_u>&& window)
{
    for (link_ptr_t<ui::view_u>& view : dashboard_views)
        view.reset();
    dashboard.reset();
    has_warning_screen = false;
    fuel_bar_width = 0.0f;
    if (!window.get())
        return;
    // The window has to be stored before the lookups below, since dashboard_view searches the
    // stored one.
    dashboard.move_assign(std::move(window));
    for (uint32_t i = 0; i < dashboard_views.size(); ++i)
        dashboard_views[i].assign(dashboard_view(first_dashboard_view + 10 * int32_t(i)));
    has_warning_screen = dashboard_view(warning_screen_view) != nullptr;
    // The full width is taken from view 1075 once, while the view that gets resized later is entry
    // 7, id 1070. The absolute value makes the order of the two edges irrelevant.
    if (const ui::view_u* bar = dashboard_view(fuel_bar_view))
        fuel_bar_width = std::fabs(bar->coords_l - bar->coords_r);
}

ui::view_u* core_interior_u::dashboard_view(int32_t id) const
{
    return dashboard.get() ? dashboard->find_view_by_id(uint32_t(id), true) : nullptr;
}

void core_interior_u::show_view(int32_t id, bool on) const
{
    if (ui::view_u* view = dashboard_view(id))
        view->set_visible(on);
}

// A pending engine change already counts as on; without an actor the engine is off.
bool core_interior_u::engine_on() const
{
    const physics_vehicle_actor_u* owner = actor.get();
    return owner && (owner->engine_running || owner->engine_change_pending);
}

// Modes 0 to 3 show views 100 to 400, one at a time. Mode -1 switches the display off and keeps
// the remembered mode.
void core_interior_u::set_display_mode(int32_t mode)
{
    if (!dashboard.get())
        return;
    bool on = mode != -1;
    if (on) {
        // Stored before the engine check, so a mode chosen with the engine off is still
        // remembered.
        display_mode = mode;
        on = engine_on();
    }
    if (!on) {
        set_day_night(false);
        for (int32_t id = 100; id <= 400; id += 100)
            show_view(id, false);
    } else {
        // The actor needs no null check here, because engine_on is true only when there is one.
        if (has_warning_screen && actor.get()->get_wear() > warning_wear)
            display_mode = 3;
        for (int32_t screen = 0; screen < 4; ++screen)
            show_view(100 * (screen + 1), screen == display_mode);
    }
    show_view(display_view, on);
}

// At most one of the two views is visible, and neither while the engine is off.
void core_interior_u::set_day_night(bool lights_on)
{
    if (!dashboard.get())
        return;
    const bool on = engine_on();
    show_view(night_view, on && lights_on);
    show_view(day_view, on && !lights_on);
}

void core_interior_u::set_dashboard_text(const char* text)
{
    if (ui::view_u* view = dashboard_views[4].get())
        view->set_text(text);
}

// Without an actor or a truck only the unit choice is filled in, and the other readings keep their
// defaults.
dashboard_readings_t core_interior_u::read_dashboard() const
{
    dashboard_readings_t readings;
    readings.miles = miles;
    const physics_vehicle_actor_u* owner = actor.get();
    const physics_vehicle_u* truck = owner ? owner->truck.get() : nullptr;
    if (!truck)
        return readings;
    readings.oil_temperature = truck->needles[physics_vehicle_u::needle_oil_temp];
    readings.water_temperature = truck->needles[physics_vehicle_u::needle_water_temp];
    readings.speed_kmh = owner->speed_kmh();
    readings.cruise_kmh = owner->cruise_control ? owner->cruise_speed : 0.0f;
    if (const driveable_vehicle_data_u* definition = truck->vehicle_definition.get())
        readings.tank_size = float(definition->tank_size);
    if (const core_vehicle_u* owned = truck->owned_vehicle.get()) {
        readings.odometer_km = owned->odometer;
        readings.fuel_relative = owned->fuel_relative;
        readings.consumption = owned->consumption;
    }
    return readings;
}

void core_interior_u::update_dashboard_texts()
{
    const physics_vehicle_actor_u* owner = actor.get();
    if (!owner)
        return;
    if (has_warning_screen) {
        const float wear = owner->get_wear();
        // Passing the current mode again is enough, as set_display_mode itself switches to 3 at
        // this wear. With the engine off it doesn't, so the call repeats on each update.
        if (wear > warning_wear && display_mode != 3)
            set_display_mode(display_mode);
        else if (wear <= warning_wear && display_mode == 3)
            set_display_mode(0);
    }
    const auto texts = dashboard_texts(read_dashboard());
    for (uint32_t i = 0; i < texts.size(); ++i)
        if (texts[i] && dashboard_views[i].get())
            dashboard_views[i]->set_text(texts[i]->c_str());
    if (ui::view_u* bar = dashboard_views[7].get()) {
        ui::ui_rect_t rect = bar->coords();
        // The left edge stays put and the right one follows the fuel share: left 20, share 0.25
        // and full width 200 give right 70. Scaling the stored width, not the current one, keeps
        // the bar from shrinking at every update.
        rect.right = rect.left + read_dashboard().fuel_relative * fuel_bar_width;
        bar->set_coords(rect);
    }
}

}  // namespace zarel
