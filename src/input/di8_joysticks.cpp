// The "di8" device's game controllers: their set-up at init, the queries of
// the option screens (identity, names, dead zones) and force-feedback effects
// in 64 slots per controller.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "input/di8_device.h"
#include "system/log.h"

namespace zarel {

namespace {

using namespace dinput;

constexpr uint32_t joystick_buffer_size = 512;
constexpr uint32_t max_buttons = 32;
constexpr int32_t axis_range = 65535;
constexpr float initial_dead_zone = 0.9f;
constexpr double full_dead_zone = 10000.0;
constexpr size_t identity_length = 69;
constexpr size_t instance_part = 35;

uint32_t joystick_error_code(result_t result) { return uint32_t(result); }

// Only the first fourteen of the sixteen bytes appear.
std::string guid_text(const guid_t& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%.8lX-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X}", static_cast<unsigned long>(g.data1),
                  unsigned(g.data2), unsigned(g.data3), unsigned(g.data4[0]), unsigned(g.data4[1]),
                  unsigned(g.data4[2]), unsigned(g.data4[3]), unsigned(g.data4[4]), unsigned(g.data4[5]));
    return text;
}

effect_kind_t effect_kind_of(int32_t type)
{
    switch (type) {
    case 4: return EFFECT_RAMP;
    case 65: return EFFECT_SQUARE;
    case 66: return EFFECT_SINE;
    case 67: return EFFECT_TRIANGLE;
    case 68: return EFFECT_SAWTOOTH_UP;
    case 69: return EFFECT_SAWTOOTH_DOWN;
    case 70: return EFFECT_SPRING;
    case 71: return EFFECT_DAMPER;
    case 72: return EFFECT_INERTIA;
    case 73: return EFFECT_FRICTION;
    default: return EFFECT_CONSTANT;
    }
}

uint32_t capability_bit(effect_kind_t kind)
{
    if (kind == EFFECT_CONSTANT)
        return 2;
    if (kind == EFFECT_RAMP)
        return 4;
    if (is_periodic(kind))
        return 8;
    if (is_condition(kind))
        return 16;
    return 0;
}

// value × 10000 cut to an integer, within 0..10000; a value that is not a
// number counts as no dead zone.
uint32_t device_dead_zone(float value)
{
    const double scaled = double(value) * full_dead_zone;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= full_dead_zone)
        return uint32_t(full_dead_zone);
    return uint32_t(scaled);
}

// The ten words by effect type; types outside the table send no block.
void fill_type_specific(int32_t type, const input_effect_params_t& record, effect_parameters_t& out)
{
    const uint32_t* w = record.words;
    if (type == 2) {
        out.constant.magnitude = int32_t(w[3]);
    } else if (type == 4) {
        out.ramp.start = int32_t(w[5]);
        out.ramp.end = int32_t(w[6]);
    } else if (type >= 65 && type <= 69) {
        out.periodic.magnitude = w[3];
        out.periodic.offset = int32_t(w[4]);
        out.periodic.period = w[5];
        out.periodic.phase = w[6];
    } else if (type >= 70 && type <= 73) {
        out.condition.offset = int32_t(w[4]);
        out.condition.negative_coefficient = int32_t(w[5]);
        out.condition.positive_coefficient = int32_t(w[6]);
        out.condition.positive_saturation = w[7];
        out.condition.negative_saturation = w[8];
        out.condition.dead_band = int32_t(w[9]);
    } else {
        return;
    }
    out.has_type_specific = true;
}

}  // namespace

std::string di8_joystick_identity(const device_instance_t& instance)
{
    return guid_text(instance.instance) + "|" + guid_text(instance.product);
}

void di8_device_t::remember_dead_zones()
{
    for (const auto& record : joysticks_) {
        const std::string identity = di8_joystick_identity(record->instance);
        auto entry = std::find_if(remembered_dead_zones_.begin(), remembered_dead_zones_.end(),
                                  [&](const remembered_dead_zones_t& e) { return e.identity == identity; });
        if (entry == remembered_dead_zones_.end())
            entry = remembered_dead_zones_.insert(remembered_dead_zones_.end(), {identity, {}});
        for (uint32_t a = 0; a < di_joystick_record_t::axis_count; ++a)
            entry->values[a] = record->axes[a].dead_zone;
    }
}

// Every controller attached now gets a record, in the system's order. The
// dead zones remembered for a controller outlive its records: a resume or a
// controller coming or going sets every controller up again, and the one the
// player mapped must keep the dead zone the input manager gave it.
void di8_device_t::set_up_joysticks(native_window_t* window)
{
    remember_dead_zones();
    for (auto& record : joysticks_)
        release_joystick(*record);
    joysticks_.clear();
    ++joystick_generation_;
    controller_changes_ = direct_input_->controller_changes();

    direct_input_->enumerate_devices(CLASS_GAME_CONTROLLER, [&](const device_instance_t& found) {
        std::unique_ptr<device_t> device;
        if (!succeeded(direct_input_->create_device(found.instance, device)) || !device)
            return true;
        auto record = std::make_unique<di_joystick_record_t>();
        record->device = std::move(device);
        record->product_name = found.product_name;
        log_info("[di8] Joystick/GamePad/Wheel device: \b%s", record->product_name.c_str());
        record->device->capabilities(record->caps);
        if (!succeeded(record->device->instance(record->instance)))
            record->instance = found;
        if (record->caps.buttons > max_buttons)
            record->caps.buttons = max_buttons;
        joysticks_.push_back(std::move(record));
        return true;
    });

    for (auto& record : joysticks_) {
        const std::string identity = di8_joystick_identity(record->instance);
        for (const remembered_dead_zones_t& entry : remembered_dead_zones_)
            if (entry.identity == identity)
                for (uint32_t a = 0; a < di_joystick_record_t::axis_count; ++a)
                    record->axes[a].dead_zone = entry.values[a];
        set_up_joystick(*record, window);
    }

    for (uint32_t j = 0; j < joysticks_.size(); ++j) {
        di_joystick_record_t& record = *joysticks_[j];
        for (di_joystick_effect_t& slot : record.effects)
            slot = di_joystick_effect_t();
        for (uint32_t a = 0; a < di_joystick_record_t::axis_count; ++a)
            if (record.axes[a].present)
                set_dead_zone(int32_t(j), record.axes[a].dead_zone, int32_t(a), true);
    }
}

void di8_device_t::set_up_joystick(di_joystick_record_t& record, native_window_t* window)
{
    device_t& device = *record.device;
    result_t result = device.set_data_format(FORMAT_JOYSTICK);
    if (!succeeded(result)) {
        log_error("[di8] Can not set joystick data format (error code: 0x%x).", joystick_error_code(result));
        record.device.reset();
        return;
    }
    result = device.set_cooperative_level(window, cooperate_exclusive | cooperate_foreground);
    if (!succeeded(result)) {
        log_error("[di8] Can not set joystick cooperative level (error code: 0x%x).", joystick_error_code(result));
        record.device.reset();
        return;
    }
    result = device.set_buffer_size(joystick_buffer_size);
    if (!succeeded(result)) {
        log_error("[di8] Can set joystick buffered input (error code: 0x%x).", joystick_error_code(result));
        record.device.reset();
        return;
    }
    result = device.set_auto_centre(false);
    if (!succeeded(result))
        log_warning("[di8] Error disabling joystick autocenter (error code: 0x%x).", joystick_error_code(result));
    result = device.set_absolute_axes();
    if (!succeeded(result))
        log_warning("[di8] Error setting joystick axis mode (error code: 0x%x).", joystick_error_code(result));
    device.acquire();
    device.poll();

    for (uint32_t a = 0; a < di_joystick_record_t::axis_count; ++a) {
        di_joystick_axis_t& axis = record.axes[a];
        axis.offset = joystick_axis_offset(a);
        axis.type = axis_kind_t(a);
        axis.present = false;
        axis.actuator = false;
    }
    uint32_t found = 0;
    device.enumerate_axes([&](const device_object_t& object) {
        if (!succeeded(device.set_range(object.id, -axis_range, axis_range)))
            return true;
        for (di_joystick_axis_t& axis : record.axes) {
            if (axis.type != object.kind || axis.present)
                continue;
            axis.present = true;
            axis.object_id = object.id;
            axis.actuator = object.actuator;
            if (object.actuator)
                ++record.force_feedback_axes;
            axis.name = object.name.empty() ? "Unknown axis" : object.name;
            ++found;
            break;
        }
        return found < di_joystick_record_t::axis_count;
    });

    device.enumerate_effects([&](effect_kind_t kind) {
        if (uint32_t bit = capability_bit(kind)) {
            record.force_feedback_caps |= bit;
            record.force_feedback = true;
        }
        return true;
    });

    for (di_joystick_axis_t& axis : record.axes)
        if (axis.present)
            device.set_dead_zone(axis.object_id, device_dead_zone(initial_dead_zone));
}

void di8_device_t::release_joystick(di_joystick_record_t& record)
{
    for (di_joystick_effect_t& slot : record.effects) {
        if (slot.effect)
            slot.effect->stop();
        slot.effect.reset();
        slot.type = 0;
    }
    if (record.device)
        record.device->unacquire();
    record.device.reset();
}

di_joystick_record_t* di8_device_t::joystick_with_device(int32_t joystick)
{
    if (joystick < 0 || size_t(joystick) >= joysticks_.size() || !joysticks_[size_t(joystick)]->device)
        return nullptr;
    return joysticks_[size_t(joystick)].get();
}

int32_t di8_device_t::find_joystick(const char* identity, bool allow_product_match)
{
    if (!identity || std::strlen(identity) != identity_length)
        return -1;
    int32_t product_match = -1;
    for (size_t i = 0; i < joysticks_.size(); ++i) {
        const std::string own = di8_joystick_identity(joysticks_[i]->instance);
        if (own.compare(0, instance_part, identity, instance_part) == 0)
            return int32_t(i);
        if (own.compare(instance_part, std::string::npos, identity + instance_part) == 0)
            product_match = int32_t(i);
    }
    return allow_product_match ? product_match : -1;
}

bool di8_device_t::joystick_identity(std::string& out, int32_t joystick)
{
    out.clear();
    if (joystick < 0 || size_t(joystick) >= joysticks_.size())
        return false;
    out = di8_joystick_identity(joysticks_[size_t(joystick)]->instance);
    return true;
}

bool di8_device_t::joystick_name(std::string& out, int32_t joystick)
{
    if (joystick < 0 || size_t(joystick) >= joysticks_.size())
        return false;
    out = joysticks_[size_t(joystick)]->product_name;
    return true;
}

bool di8_device_t::axis_name(std::string& out, int32_t joystick, int32_t axis)
{
    if (joystick < 0 || size_t(joystick) >= joysticks_.size() || axis < 0 ||
        axis >= int32_t(di_joystick_record_t::axis_count)) {
        out = "no axis";
        return false;
    }
    out = joysticks_[size_t(joystick)]->axes[axis].name;
    return true;
}

bool di8_device_t::set_dead_zone(int32_t joystick, float value, int32_t axis, bool remember)
{
    di_joystick_record_t* record = joystick_with_device(joystick);
    if (!record || axis < -1 || axis >= int32_t(di_joystick_record_t::axis_count))
        return false;
    if (axis >= 0 && !record->axes[axis].present)
        return false;
    bool all_set = true;
    for (uint32_t a = 0; a < di_joystick_record_t::axis_count; ++a) {
        di_joystick_axis_t& slot = record->axes[a];
        if (!slot.present || (axis >= 0 && uint32_t(axis) != a))
            continue;
        if (remember)
            slot.dead_zone = value;
        if (!succeeded(record->device->set_dead_zone(slot.object_id, device_dead_zone(value))))
            all_set = false;
    }
    return all_set;
}

float di8_device_t::get_dead_zone(int32_t joystick, int32_t axis)
{
    di_joystick_record_t* record = joystick_with_device(joystick);
    if (!record || axis < 0 || axis >= int32_t(di_joystick_record_t::axis_count) || !record->axes[axis].present)
        return 0.0f;
    uint32_t value = 0;
    result_t result = record->device->get_dead_zone(record->axes[axis].object_id, value);
    if (!succeeded(result)) {
        log_error("[di8] Error getting deadzone (error code: 0x%x).", joystick_error_code(result));
        return 0.0f;
    }
    return float(double(value) / full_dead_zone);
}

uint32_t di8_device_t::force_feedback_caps(int32_t joystick)
{
    if (joystick < 0 || size_t(joystick) >= joysticks_.size())
        return 0;
    return joysticks_[size_t(joystick)]->force_feedback_caps;
}

di_joystick_effect_t* di8_device_t::effect_slot(int32_t joystick, int32_t slot)
{
    di_joystick_record_t* record = joystick_with_device(joystick);
    if (!record || !record->force_feedback || slot < 0 || slot >= int32_t(di_joystick_record_t::effect_slots))
        return nullptr;
    di_joystick_effect_t& found = record->effects[slot];
    return found.effect ? &found : nullptr;
}

// A slot is free while it holds no effect, whatever type was asked for.
int32_t di8_device_t::create_effect(int32_t joystick, int32_t type)
{
    di_joystick_record_t* record = joystick_with_device(joystick);
    if (!record || !record->force_feedback)
        return -1;
    int32_t free_slot = -1;
    for (uint32_t s = 0; s < di_joystick_record_t::effect_slots && free_slot < 0; ++s)
        if (!record->effects[s].effect)
            free_slot = int32_t(s);
    if (free_slot < 0) {
        log_error("[di8] Can not create force-feedback effect - queue is full.");
        return -1;
    }
    std::unique_ptr<effect_t> effect;
    result_t result = record->device->create_effect(effect_kind_of(type), effect);
    if (!succeeded(result) || !effect) {
        log_error("[di8] Can not create force-feedback effect type %d on joystick %u (error code: 0x%x).", type,
                  unsigned(joystick), joystick_error_code(succeeded(result) ? error_failed : result));
        return -1;
    }
    di_joystick_effect_t& slot = record->effects[free_slot];
    slot.effect = std::move(effect);
    slot.type = type;
    slot.parameters = input_effect_params_t();
    slot.is_new = true;
    return free_slot;
}

void di8_device_t::release_effect(int32_t joystick, int32_t slot)
{
    if (di_joystick_effect_t* found = effect_slot(joystick, slot))
        *found = di_joystick_effect_t();
}

// A refused update leaves the effect and its stored record as they were.
bool di8_device_t::set_effect_parameters(int32_t joystick, int32_t slot, const input_effect_params_t& record)
{
    di_joystick_effect_t* found = effect_slot(joystick, slot);
    if (!found)
        return false;
    const di_joystick_record_t& owner = *joysticks_[size_t(joystick)];
    effect_parameters_t parameters;
    parameters.direction[0] = int32_t(record.words[0]);
    parameters.direction[1] = int32_t(record.words[1]);
    parameters.duration = record.words[2];
    parameters.gain = 10000;
    parameters.trigger_button = -1;
    parameters.sample_period = 0;
    parameters.axis_count = owner.force_feedback_axes < 2 ? owner.force_feedback_axes : 2;
    parameters.axes[0] = joystick_axis_offset(0);
    parameters.axes[1] = joystick_axis_offset(1);
    fill_type_specific(found->type, record, parameters);
    uint32_t changes = change_duration | change_gain | change_direction | change_type_specific;
    if (found->is_new)
        changes |= change_axes | change_trigger_button | change_envelope;
    result_t result = found->effect->set_parameters(parameters, changes);
    if (!succeeded(result)) {
        log_error("[di8] Can not set force-feedback effect parameters (error code: 0x%x).", joystick_error_code(result));
        return false;
    }
    found->parameters = record;
    found->is_new = false;
    return true;
}

bool di8_device_t::start_effect(int32_t joystick, int32_t slot, uint32_t iterations, bool solo)
{
    di_joystick_effect_t* found = effect_slot(joystick, slot);
    if (!found)
        return false;
    return succeeded(found->effect->start(iterations == 0 ? infinite_iterations : iterations, solo));
}

bool di8_device_t::stop_effect(int32_t joystick, int32_t slot)
{
    di_joystick_effect_t* found = effect_slot(joystick, slot);
    return found && succeeded(found->effect->stop());
}

bool di8_device_t::effect_playing(int32_t joystick, int32_t slot)
{
    di_joystick_effect_t* found = effect_slot(joystick, slot);
    uint32_t flags = 0;
    return found && succeeded(found->effect->status(flags)) && (flags & effect_status_playing);
}

}  // namespace zarel
