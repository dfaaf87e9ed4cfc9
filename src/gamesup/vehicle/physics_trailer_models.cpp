// The trailer's model side: the chassis, cargo, wheel and second models, what
// their hookups read, and where each is drawn.
#include <string>

#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/particle_set.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_trailer.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_model_instance.h"
#include "model/model_desc.h"
#include "model/model_geom.h"
#include "model/model_object.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// Turns the trailer's data record into models, then places and draws them. load_models needs a
// chassis model and fails without one; cargo, wheels and the second model may be missing, and
// update_models skips an empty slot. The particle state is made before hookup_bindings puts its
// address in the map from which the chassis and cargo models make their hookups. When drawing, the
// body, second model and cargo follow the trailer's own placement, while each wheel follows its
// physics body. Positions are made relative to the view origin first.
std::string text_of(token_t token)
{
    char text[token_t::text_capacity] = {};
    token_t::to_string(token, text);
    return text;
}

std::string model_name(const model_desc_u* desc)
{
    return desc && desc->get_item() ? desc->get_item()->name().c_str() : "";
}

// The wheels' sides are variants; a model without the side's variant (or
// the look) draws its first, since our models refuse an index of -1.
model_object_u* wheel_instance(model_desc_u* desc, token_t look, const char* side)
{
    // Null means that this wheel has no model. The caller stores the null as it is, and drawing
    // passes over it.
    if (!desc || !desc->is_live())
        return nullptr;
    token_t variant;
    token_t::from_string(side, variant);
    // A look of value 0 means none was asked for and takes index 0 without a search, while the
    // side is searched every time.
    const int32_t look_index = look.value ? desc->find_look(look) : 0;
    const int32_t variant_index = desc->find_variant(variant);
    model_object_u* made = desc->create_object(look_index < 0 ? 0 : look_index, variant_index < 0 ? 0 : variant_index,
                                               model_packet_map_t{}, false);
    return made && made->is_live() ? made : nullptr;
}

void place(model_object_u& model, placement_t world, const r_draw_context_t& view)
{
    // The placement arrives by value, so the shift to the view origin stays local and
    // update_models can pass the same vehicle placement for several models.
    world.position = position_relative_to_origin(world.position, view.view_origin);
    model.node.set_world_placement(world);
}

}  // namespace

// Returns false only when the chassis model can't be made. A missing cargo or wheel model leaves
// the trailer usable without it.
bool physics_trailer_u::load_models(const trailer_vehicle_data_u& data, core_vehicle_u& vehicle)
{
    chassis_model.assign(vehicle_model_instance(data.model.get(), vehicle.look, vehicle.variant));
    if (!chassis_model) {
        log_error("Unable to load physics_trailer visual model with look: %s, variant: %s ...!",
                  text_of(vehicle.look).c_str(), text_of(vehicle.variant).c_str());
        return false;
    }
    if (const cargo_item_u* cargo = vehicle.cargo.get(); cargo && cargo->cargo_model.get()) {
        cargo_model.assign(
            vehicle_model_instance(cargo->cargo_model.get(), cargo->cargo_model_look, cargo->cargo_model_variant));
        if (!cargo_model) {
            log_error("Can't load cargo model: '%s' [variant='%s'; look='%s']!",
                      model_name(cargo->cargo_model.get()).c_str(), text_of(cargo->cargo_model_variant).c_str(),
                      text_of(cargo->cargo_model_look).c_str());
        } else {
            // The chassis model's "cargo" locator says where the cargo sits, so the chassis has to
            // be loaded before this point.
            const int32_t locator = find_model_locator(chassis_model.get(), "cargo");
            float transform[8] = {};
            if (locator < 0 || !chassis_model->get_geom() ||
                !chassis_model->get_geom()->get_locator_transform(uint32_t(locator), transform)) {
                string_dyn_t cargo_name;
                cargo->get_name(cargo_name);
                log_warning("Cargo item ('%s') defined for trailer ('%s') but no cargo locator found in the trailer "
                            "model!",
                            cargo_name.c_str(), definition_name().c_str());
            } else {
                // Elements 0 to 2 hold the position and 4 to 7 the orientation; element 3 is not
                // used. Without a locator cargo_offset keeps the value it had, and the cargo is
                // still drawn with it.
                cargo_offset.position = {transform[0], transform[1], transform[2]};
                cargo_offset.orientation = {transform[4], transform[5], transform[6], transform[7]};
            }
            if (cargo->cargo_animations.count() != 0) {
                cargo_animator.move_assign(create_default_unit<anim_ctrl_u>());
                cargo_animator->init(cargo_model.get(), cargo->cargo_animations);
            }
        }
    }
    // Has to exist before hookup_bindings runs, which stores the raw pointer; made later, the
    // hookups would be given null.
    if (!particle_state)
        particle_state = std::make_unique<vehicle_particle_state_t>();
    const hookup_map_t map = hookup_bindings();
    chassis_model->create_hookups(map);
    if (model_object_u* cargo = cargo_model.get())
        cargo->create_hookups(map);

    // Wheels alternate left and right over both lists.
    const uint32_t front = data.fwheel_positions.count();
    const uint32_t wheels = front + data.rwheel_positions.count();
    // Wheel indices run through the front list and then the rear one. With 2 front and 4 rear
    // wheels, 0 and 1 use the front model, 2 to 5 the rear one, and 2 and 4 are left rear wheels.
    for (uint32_t i = 0; i < wheels; ++i) {
        model_desc_u* desc = i < front ? data.fwheel_model.get() : data.rwheel_model.get();
        owner_ptr_t<unit_base_t> held(wheel_instance(desc, vehicle.look, i % 2 ? "right" : "left"));
        // A null model is appended too, so that entry i stays wheel i for the placement lookups in
        // update_models.
        wheel_models.append_move(wheel_models.count() - 1, std::move(held));
    }
    if (data.animated_model.get()) {
        second_model.assign(vehicle_model_instance(data.animated_model.get(), vehicle.look, vehicle.variant));
        if (model_object_u* second = second_model.get(); second && data.animation.get())
            second_animation = second->start_animation(data.animation.get(), 1.0f);
    }
    return true;
}

hookup_map_t physics_trailer_u::hookup_bindings() const
{
    hookup_map_t map;
    publish_hookup_controller(map, controller);
    // The entries are addresses of the trailer's own members, so the trailer must outlive the
    // hookups made from this map. The cast is needed only because this method is const.
    map.set(&flare_vehicle_u::descriptor, const_cast<uint32_t*>(&part_light_mask));
    map.set(&vehicle_particle_u::descriptor, particle_state.get());
    return map;
}

void physics_trailer_u::update_models(r_draw_context_t& view, bool draw_wheels)
{
    // The alternative body stands in only when the wheels are not drawn and such a body exists;
    // otherwise the chassis model is used.
    model_object_u* body = draw_wheels || !alternative_body ? chassis_model.get() : alternative_body.get();
    drawn = false;
    if (body) {
        const placement_t vehicle = get_placement();
        // Placing comes before the visibility test, because the bounding sphere is read from the
        // model at its new place.
        place(*body, vehicle, view);
        const sphere_t sphere = body->get_world_bounding_sphere();
        // A body out of view ends the whole draw, wheels and cargo included, and drawn stays
        // false.
        if (!view.is_visible(sphere.centre, sphere.radius))
            return;
        body->draw(view);
        drawn = true;
        if (model_object_u* second = second_model.get()) {
            place(*second, vehicle, view);
            second->draw(view);
        }
        if (model_object_u* cargo = cargo_model.get()) {
            // The cargo's offset is relative to the trailer, so it is composed with the trailer's
            // placement to give a world placement.
            place(*cargo, placement_compose(cargo_offset, vehicle), view);
            cargo->draw(view);
        }
    }
    if (!draw_wheels)
        return;
    for (uint32_t i = 0; i < wheel_models.count(); ++i) {
        model_object_u* wheel = wheel_models.at(i);
        if (!wheel)
            continue;
        // Several wheel models can share one body, so the model's index is mapped to a body index
        // before the lookup.
        const uint32_t a = wheel_actor_index(i);
        if (a >= wheel_bodies.size() || !wheel_bodies[a]) {
            // Two stand-in bodies serve the rear wheels only.
            if (!wheel_index_reported)
                log_error("[physics_trailer_u] Trailer %s: wheel %u has no wheel body to follow; it is not drawn.",
                          definition_name().c_str(), i);
            // The flag is kept on the trailer, so the message appears once and not for every wheel
            // at every draw.
            wheel_index_reported = true;
            continue;
        }
        place(*wheel, get_history_wheel_placement(i), view);
        wheel->draw(view);
    }
}

}  // namespace zarel
