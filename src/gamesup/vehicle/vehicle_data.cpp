/*
 * Prepares vehicle definitions for use: it converts values from file units, checks that the needed
 * models are there, and reads wheel, hook, driver and mirror positions from named locators in the
 * model. validate() tests the models before any locator is read, and the driveable and trailer
 * readers go on only if read_common_locators() returned true. A definition that fails is logged
 * and loses its models through release_models(), so a null model marks an unusable vehicle.
 */
#include "gamesup/vehicle/vehicle_data.h"

#include <cstdio>
#include <string>

#include "gamesup/camera/core_camera.h"
#include "gamesup/vehicle/interior_data.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "system/log.h"
#include "system/resource_item.h"
#include "zlcore/math/scalar.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_vehicle_data_u, "core_vehicle_data", ZL_ATTR(price), ZL_ATTR(tank_size),
                   ZL_ATTR(avg_consumption), ZL_ATTR(name), ZL_ATTR(brand), ZL_ATTR(model), ZL_ATTR(lod),
                   ZL_ATTR(variant), ZL_ATTR(look), ZL_ATTR(animated_model), ZL_ATTR(animation), ZL_ATTR(collision),
                   ZL_ATTR(fwheel_model), ZL_ATTR(rwheel_model), ZL_ATTR(wheel_mass), ZL_ATTR(truck_mass),
                   ZL_ATTR(truck_wheel_stiffness), ZL_ATTR(truck_wheel_damping), ZL_ATTR(fwheel_positions),
                   ZL_ATTR(rwheel_positions), ZL_ATTR(wheel_radius), ZL_ATTR(thook_position),
                   ZL_ATTR(left_blinker_part), ZL_ATTR(right_blinker_part), ZL_ATTR(brake_light_part),
                   ZL_ATTR(head_light_part), ZL_ATTR(reverse_light_part))

ZL_UNIT_ATTRIBUTES(driveable_vehicle_data_u, "driveable_vehicle_data", ZL_ATTR(cabin_variant), ZL_ATTR(wiper_model),
                   ZL_ATTR(interior_hood_model), ZL_ATTR(exterior_wiper_anim), ZL_ATTR(chasis_data),
                   ZL_ATTR(sdata_int), ZL_ATTR(sdata_ext), ZL_ATTR(cabin_cam_off), ZL_ATTR(behind_camera),
                   ZL_ATTR(interior_camera), ZL_ATTR(window_camera), ZL_ATTR(bumper_camera), ZL_ATTR(cabin_camera),
                   ZL_ATTR(wheel_camera), ZL_ATTR(top_camera), ZL_ATTR(tv_camera), ZL_ATTR(predefined_tv_camera),
                   ZL_ATTR(side_camera), ZL_ATTR(interior_data), ZL_ATTR(sleeper), ZL_ATTR(attachable),
                   ZL_ATTR(default_colors), ZL_ATTR(reflection_offset), ZL_ATTR(upgrade_power1),
                   ZL_ATTR(upgrade_power2), ZL_ATTR(upgrade_handling1), ZL_ATTR(upgrade_handling2),
                   ZL_ATTR(upgrade_consumption1), ZL_ATTR(upgrade_consumption2), ZL_ATTR(upgrade_consumption3),
                   ZL_ATTR(facts))

ZL_UNIT_ATTRIBUTES(trailer_vehicle_data_u, "trailer_vehicle_data", ZL_ATTR(mass), ZL_ATTR(empty_variant),
                   ZL_ATTR(skins), ZL_ATTR(max_trailer_truck_angle))

ZL_UNIT_ATTRIBUTES(traffic_vehicle_data_u, "traffic_vehicle_data", ZL_ATTR(model_uk), ZL_ATTR(allowed_count),
                   ZL_ATTR(probability), ZL_ATTR(speed), ZL_ATTR(speed_class), ZL_ATTR(attachable),
                   ZL_ATTR(cargoes), ZL_ATTR(beacon_sound))

namespace {

token_t part_token(const char* text)
{
    token_t token;
    token_t::from_string(text, token);
    return token;
}

}  // namespace

// Returns false and leaves out as it was when the name, the geometry or the locator is not there.
// Callers depend on that to keep a default they set beforehand.
bool find_desc_locator(model_desc_u& model, const char* name, placement_t& out)
{
    token_t token;
    if (!token_t::from_string(name, token) || !model.ensure_geometry())
        return false;
    bool found = false;
    if (model_geom_u* geometry = model.get_geometry()) {
        const int32_t index = geometry->find_locator(token);
        // The first three floats are the position and the last four the orientation; element 3 is
        // not used.
        float transform[8] = {};
        if (index >= 0 && geometry->get_locator_transform(uint32_t(index), transform)) {
            out.position = {transform[0], transform[1], transform[2]};
            out.orientation = {transform[4], transform[5], transform[6], transform[7]};
            found = true;
        }
    }
    // Reached whether or not the locator was found, so the geometry that ensure_geometry()
    // provided is let go on both paths.
    model.release_geometry_locks();
    return found;
}

namespace {

bool find_locator_position(model_desc_u& model, const char* name, vec3_t& out)
{
    placement_t placement;
    if (!find_desc_locator(model, name, placement))
        return false;
    out = placement.position;
    return true;
}

// "wheel_f_0" to "wheel_f_5": each one found appends its position.
void read_wheels(model_desc_u& model, const char* prefix, array_dyn_t<vec3_t>& positions)
{
    // A gap in the numbering does not end the search, but the list closes up: locators 0, 1 and 3
    // become entries 0, 1 and 2.
    for (uint32_t i = 0; i < 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%u", prefix, i);
        vec3_t position;
        if (find_locator_position(model, name, position))
            positions.append_copy(positions.count() - 1, position);
    }
}

// The model's file name, for the messages.
std::string model_name_of(const model_desc_u& model)
{
    return model.get_item() ? model.get_item()->name().c_str() : "";
}

// A definition's own name token as text, empty for a nameless one.
void name_token_text(const unit_t& unit, char (&text)[token_t::text_capacity])
{
    // Terminated first, so a nameless unit yields an empty string and not stale characters.
    text[0] = '\0';
    if (!unit.is_nameless())
        token_t::to_string(unit.get_name_token(), text);
}

}  // namespace

core_vehicle_data_u::core_vehicle_data_u()
{
    left_blinker_part = part_token(default_left_blinker_part);
    right_blinker_part = part_token(default_right_blinker_part);
    brake_light_part = part_token(default_brake_light_part);
    head_light_part = part_token(default_head_light_part);
    reverse_light_part = part_token(default_reverse_light_part);
}

// May run more than once for the same definition, as when both the common checks and the front
// wheel check fail; the second time it merely assigns null again.
void core_vehicle_data_u::release_models()
{
    model.assign(nullptr);
    collision.assign(nullptr);
    rwheel_model.assign(nullptr);
}

// Only the first missing model is logged, since the others are dropped along with it.
void core_vehicle_data_u::validate()
{
    if (!model.get()) {
        log_error("No base model found: %s", name.c_str());
        release_models();
    } else if (!rwheel_model.get()) {
        log_error("No rwheel model found: %s", name.c_str());
        release_models();
    } else if (!collision.get()) {
        log_error("No collision found: %s", name.c_str());
        release_models();
    } else {
        read_locators();
    }
}

void core_vehicle_data_u::read_locators() { read_common_locators(); }

// False means the models have already been released, so a caller must return without touching
// model.
bool core_vehicle_data_u::read_common_locators()
{
    model_desc_u* base = model.get();
    if (!base || !base->is_live() || !base->ensure_geometry()) {
        release_models();
        return false;
    }
    // The call above only proves that the geometry can be had. Each locator search below ensures
    // and releases it again for itself.
    base->release_geometry_locks();
    const std::string model_name = model_name_of(*base);
    read_wheels(*base, "wheel_f_", fwheel_positions);
    read_wheels(*base, "wheel_r_", rwheel_positions);
    const uint32_t rear = rwheel_positions.count();
    // These two tests apply to trailers as well. Wheels come in pairs, so 2 or 4 pass while 1 or 3
    // reject the vehicle.
    if (rear < 2) {
        log_error("Not enough (%u) rear wheels in model %s.", rear, model_name.c_str());
        release_models();
        return false;
    }
    if (rear % 2) {
        log_error("Odd number (%u) of rear wheels in model %s.", rear, model_name.c_str());
        release_models();
        return false;
    }
    // A missing hook_t is no error; the default position takes its place.
    if (!find_locator_position(*base, "hook_t", thook_position))
        thook_position = default_trailer_hook_position;
    vec3_t bb;
    if (!rwheel_model.get() || !find_locator_position(*rwheel_model.get(), "bb", bb)) {
        log_error("Missing bb bone in wheel. Model: %s.", model_name.c_str());
        release_models();
        return false;
    }
    // The height of the wheel model's bb locator serves as the radius: at y = 0.5 the radius is
    // 0.5.
    wheel_radius = bb.y;
    return true;
}

bool driveable_vehicle_data_u::on_loaded()
{
    // Colours are written as 0 to 255 and used as 0 to 1, so 51 becomes 0.2. The fourth component
    // is scaled too. The division is in place, so a second pass would darken them again.
    for (vec4_t& colour : default_colors) {
        colour.x /= 255.0f;
        colour.y /= 255.0f;
        colour.z /= 255.0f;
        colour.w /= 255.0f;
    }
    return core_vehicle_data_u::on_loaded();
}

// The front wheel model is demanded only here, which lets a trailer do without one. It is tested
// after the common checks, so positions may already have been read when the models are released.
void driveable_vehicle_data_u::validate()
{
    core_vehicle_data_u::validate();
    if (!fwheel_model.get()) {
        log_error("Unable to load front wheel model for vehicle: %s", name.c_str());
        release_models();
    }
}

void driveable_vehicle_data_u::read_locators()
{
    if (!read_common_locators())
        return;
    model_desc_u& base = *model.get();
    const std::string model_name = model_name_of(base);
    char own[token_t::text_capacity];
    name_token_text(*this, own);
    const std::string driver_name = std::string("driver_") + own;
    // The second search runs only if the first fails, so a locator named after this definition
    // wins over the shared one. That lets several definitions use one model with different seats.
    // Finding neither gives a warning, and the vehicle stays usable.
    if (!find_locator_position(base, driver_name.c_str(), driver_position) &&
        !find_locator_position(base, "driver", driver_position))
        log_warning("[driveable_vehicle_data] Missing driver locator for %s!", name.c_str());
    const std::string interior_name = std::string("interior_") + own;
    if (!find_locator_position(base, interior_name.c_str(), interior_position) &&
        !find_locator_position(base, "interior", interior_position))
        log_warning("[driveable_vehicle_data] Missing interior locator for %s!", name.c_str());

    const uint32_t front = fwheel_positions.count();
    // Front wheels are counted here and not in the common part because a trailer may have none.
    if (front < 2) {
        log_error("Not enough (%u) front wheels in model %s.", front, model_name.c_str());
        release_models();
        return;
    }
    if (front % 2) {
        log_error("Odd number (%u) of front wheels in model %s.", front, model_name.c_str());
        release_models();
        return;
    }
    // Each name adds exactly one entry, found or not, so a mirror's index always matches its place
    // in this list.
    for (const char* mirror : {"l_mirror", "r_mirror", "s_mirror", "f_mirror"}) {
        placement_t placement;
        if (!find_desc_locator(base, mirror, placement))
            placement.position = absent_mirror_position;
        mirrors.append_copy(mirrors.count() - 1, placement);
    }
    // Stays zero when the model has no cabin locator, and the subtractions below then change
    // nothing. Otherwise the positions become relative to the cabin: a driver at height 2.0 with
    // the cabin at 1.2 ends up at 0.8.
    vec3_t cabin{0.0f, 0.0f, 0.0f};
    find_locator_position(base, "cabin", cabin);
    driver_position = driver_position - cabin;
    interior_position = interior_position - cabin;
    for (placement_t& mirror : mirrors)
        mirror.position = mirror.position - cabin;
}

bool trailer_vehicle_data_u::on_loaded()
{
    // Written in degrees and kept in radians, so 90 becomes about 1.571. The value is overwritten,
    // so this must run once per load.
    max_trailer_truck_angle *= degrees_to_radians;
    return core_vehicle_data_u::on_loaded();
}

void trailer_vehicle_data_u::read_locators()
{
    if (!read_common_locators())
        return;
    model_desc_u& base = *model.get();
    // Unlike hook_t in the common part, this locator has no default, and a trailer without it is
    // rejected.
    if (!find_locator_position(base, "hook", hook_position)) {
        log_error("Missing hook locator in model %s.", model_name_of(base).c_str());
        release_models();
    }
}

}  // namespace zarel
