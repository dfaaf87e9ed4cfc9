/*
 * Runs idle and random animations on one bound model object as a small state machine stepped by
 * update. init clones the parameters, and from then on a parameter is known by its index in
 * params: handles, timers and interrupt lists store that index. A drawn random parameter waits in
 * pending until the animations it interrupts have left active, then moves to active itself, and
 * leaves a timer behind when its cycle ends. update retires paused slots, starts what waits,
 * counts the timers down, runs the idle and random passes, and last advances the model.
 */
#include "model/anim_ctrl.h"

#include <string>
#include <utility>

#include "model/cargo_anim_params.h"
#include "system/log.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(anim_handle_u, "anim_handle")
ZL_UNIT_ATTRIBUTES(anim_timer_u, "anim_timer")
ZL_UNIT_ATTRIBUTES(anim_event_u, "anim_event")
ZL_UNIT_ATTRIBUTES(anim_ctrl_u, "anim_ctrl")

namespace {

// Gives an empty string for a null or nameless unit; names_unit matches no reference against that.
std::string unit_name(const unit_base_t* unit)
{
    string_dyn_t name;
    if (!unit || unit->is_nameless() || !unit->get_name(name))
        return std::string();
    return name.c_str();
}

// A reference names a parameter by its whole name or by the last part of
// it (parameters written inside their cargo's unit tree carry the cargo's
// name in front).
bool names_unit(const std::string& reference, const std::string& name)
{
    if (reference.empty())
        return false;
    if (name == reference)
        return true;
    // The character before the match must be a dot: "run" matches "cow.run" (7 - 3 - 1 = 3, the
    // dot) but not "cowrun" (6 - 3 - 1 = 2, the "w"). The size test comes first, so the index
    // cannot wrap below zero.
    return name.size() > reference.size() && name.ends_with(reference) &&
           name[name.size() - reference.size() - 1] == '.';
}

// The kind set by the constructors decides the cast. A missing parameter or one of another kind
// gives null, so callers can pass entries of params unchecked.
const anim_random_u* as_random(const base_anim_param_u* parameter)
{
    return parameter && parameter->kind == base_anim_param_u::kind_random
               ? static_cast<const anim_random_u*>(parameter)
               : nullptr;
}

// The list takes ownership of the new unit, and the raw pointer given back is good for as long as
// the entry stays. Both failures are fatal, so callers use the result without a null test.
template <typename T>
T* append_new(owner_array_t<T>& list)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    T* unit = made.get();
    if (!unit)
        ZL_FATAL("The cargo animation controller could not make its record unit.");
    const uint32_t n = list.count();
    if (!list.set_count(n + 1))
        ZL_FATAL("The cargo animation controller's list cannot grow.");
    list[n].adopt(made);
    return unit;
}

// Plays the slot through to the end of its current cycle, then pauses it.
void finish_cycle(model_object_u& object, int32_t slot) { object.finish_animation_cycle(uint32_t(slot)); }

}  // namespace

anim_ctrl_u::anim_ctrl_u() : random([] { return zarel::rand(); }) {}

void anim_ctrl_u::destroy_attributes()
{
    // clear needs model and active still whole to stop the slots it started, so it goes before the
    // teardown.
    clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* anim_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool anim_ctrl_u::init(model_object_u* object, const owner_array_t<base_anim_param_u>& parameters)
{
    if (model) {
        log_error("Cargo animation controller already inited for model '%s'!", model_name());
        return false;
    }
    if (!object)
        return false;
    model.assign(object);
    params.clear();
    param_names.clear();
    if (!params.set_count(parameters.count()))
        ZL_FATAL("The cargo animation controller's parameter list cannot grow.");
    // A null source still takes its place, with an empty name and an empty entry, so that one
    // index fits params, param_names and the caller's list alike.
    for (uint32_t i = 0; i < parameters.count(); ++i) {
        const base_anim_param_u* source = parameters.at(i);
        param_names.push_back(unit_name(source));
        if (!source)
            continue;
        owner_ptr_ret_t<base_anim_param_u> copy(static_cast<base_anim_param_u*>(source->clone()));
        params[i].adopt(copy);
    }
    for (uint32_t i = 0; i < parameters.count(); ++i) {
        const anim_random_u* source = as_random(parameters.at(i));
        // The const_cast only undoes the const that as_random adds; the clone belongs to this
        // controller. Names are looked up among the caller's parameters, since the clones have
        // none.
        auto* copy = const_cast<anim_random_u*>(as_random(params.at(i)));
        if (!source || !copy)
            continue;
        copy->interrupt_indices.clear();
        for (uint32_t r = 0; r < source->interrupt_anim_ref.count(); ++r) {
            const std::string reference = source->interrupt_anim_ref[r].c_str();
            // The count stands for "not found"; the first match in list order ends the search.
            uint32_t found = parameters.count();
            for (uint32_t j = 0; j < parameters.count() && found == parameters.count(); ++j)
                if (names_unit(reference, unit_name(parameters.at(j))))
                    found = j;
            if (found == parameters.count()) {
                log_warning("Animation parameter '%s' referenced by random animation parameter '%s' not found!",
                            reference.c_str(), unit_name(source).c_str());
                continue;
            }
            copy->interrupt_indices.append_copy(copy->interrupt_indices.count() - 1, found);
        }
    }
    return true;
}

void anim_ctrl_u::clear()
{
    // Pending handles have no slot yet, so dropping them leaves nothing to stop on the model.
    pending.clear();
    timers.clear();
    if (model_object_u* object = model.get(); object && object->is_live())
        for (uint32_t i = 0; i < active.count(); ++i)
            if (const anim_handle_u* handle = active.at(i); handle && handle->slot >= 0)
                object->stop_animation(uint32_t(handle->slot));
    active.clear();
    params.clear();
    param_names.clear();
    model.reset();
}

void anim_ctrl_u::update(float dt)
{
    model_object_u* object = model.get();
    if (!object || !object->is_live())
        return;
    // Retiring comes first, so that a random animation can start in the same update in which the
    // last one it waited for leaves active. A delay added there already loses dt in run_timers,
    // and a timer that runs out frees its parameter for this update's random pass.
    finish_handles();
    start_pending();
    run_timers(dt);
    if (params.count()) {
        // Idle goes first: an idle animation released by a finished random one is playing again
        // before the next draw, which can then ask it to finish its cycle.
        for (uint32_t kind : {uint32_t(base_anim_param_u::kind_idle), uint32_t(base_anim_param_u::kind_random)}) {
            owner_ptr_t<anim_event_u> event(create_default_unit<anim_event_u>());
            if (!event.get())
                ZL_FATAL("The cargo animation controller could not make its record unit.");
            event->kind = kind;
            run_pass(*event.get());
        }
    }
    object->advance_animations(dt);
    object->update_pose();
    object->handler();
}

void anim_ctrl_u::finish_handles()
{
    model_object_u& object = *model.get();
    for (uint32_t i = 0; i < active.count();) {
        const anim_handle_u* handle = active.at(i);
        // The pause is the sign that a slot has reached the stop set by finish_cycle.
        if (!(object.get_animation_flags(uint32_t(handle->slot)) & anim_paused)) {
            ++i;
            continue;
        }
        // Only a random parameter gets a delay. An idle one may start again in this update's idle
        // pass, unless a random handle names it.
        if (handle->kind == base_anim_param_u::kind_random)
            if (const anim_random_u* parameter = as_random(params.at(uint32_t(handle->param_index))))
                add_timer(handle->param_index, parameter->repeat_min_delay);
        object.stop_animation(uint32_t(handle->slot));
        // i stays as it is, because the next handle now sits at this position.
        active.remove(i);
    }
}

void anim_ctrl_u::start_pending()
{
    model_object_u& object = *model.get();
    // Walking backwards keeps a removal from shifting the entries still to be visited.
    for (uint32_t i = pending.count(); i-- > 0;) {
        anim_handle_u* handle = pending.at(i);
        const anim_random_u* parameter = as_random(params.at(uint32_t(handle->param_index)));
        bool held = false;
        // One interrupted parameter still in active is enough to hold the handle back; a handle
        // started earlier in this loop counts too.
        for (uint32_t k = 0; parameter && k < parameter->interrupt_indices.count() && !held; ++k)
            held = is_played(int32_t(parameter->interrupt_indices[k]));
        if (held)
            continue;
        model_anim_u* animation = parameter ? parameter->animation.get() : nullptr;
        const int32_t slot = object.start_animation(animation, 1.0f);
        if (slot >= 0) {
            // The stop at the cycle's end is set before the slot is resumed, so the animation
            // plays once and then turns up paused in finish_handles.
            finish_cycle(object, slot);
            object.resume_animation(uint32_t(slot));
            handle->slot = slot;
            const uint32_t n = active.count();
            if (!active.set_count(n + 1))
                ZL_FATAL("The cargo animation controller's list cannot grow.");
            // Ownership moves to active, and the emptied entry is removed below. A failed start is
            // removed as well, without a timer, so its parameter can be drawn again in this
            // update.
            active[n] = std::move(pending[i]);
        } else {
            log_warning("Random animation '%s' could not be started for model '%s'.",
                        animation_name(handle->param_index).c_str(), model_name());
        }
        pending.remove(i);
    }
}

void anim_ctrl_u::run_timers(float dt)
{
    for (uint32_t i = 0; i < timers.count();) {
        anim_timer_u* timer = timers.at(i);
        // With 0.05 left and a dt of 0.02 the timer goes to 0.03, 0.01 and -0.01, and is removed
        // in the third update.
        timer->remaining -= dt;
        if (timer->remaining <= 0.0f)
            timers.remove(i);
        else
            ++i;
    }
}

void anim_ctrl_u::run_pass(const anim_event_u& event)
{
    for (uint32_t i = 0; i < params.count(); ++i) {
        const base_anim_param_u* parameter = params.at(i);
        const int32_t index = int32_t(i);
        // Pending handles block as well as active ones; otherwise an idle animation that has just
        // finished its cycle would restart before the random one got its turn. Within the random
        // pass, a parameter chosen earlier blocks the later ones it names.
        if (!parameter || parameter->kind != event.kind || is_played(index) ||
            interrupted_by(active, params, index) || interrupted_by(pending, params, index))
            continue;
        if (event.kind == base_anim_param_u::kind_idle)
            start_idle(index);
        else if (event.kind == base_anim_param_u::kind_random)
            choose_random(index);
    }
}

void anim_ctrl_u::start_idle(int32_t index)
{
    model_object_u& object = *model.get();
    const auto* parameter = static_cast<const anim_idle_u*>(params.at(uint32_t(index)));
    model_anim_u* animation = parameter->animation.get();
    const int32_t slot = object.start_animation(animation, 1.0f);
    if (slot < 0) {
        log_warning("Idle animation '%s' could not be started for model '%s'.", animation_name(index).c_str(),
                    model_name());
        return;
    }
    // Without a stop frame the slot keeps looping until choose_random calls finish_cycle on it.
    // time_offset moves this slot alone ahead, before the whole model is advanced.
    object.clear_stop_frame(uint32_t(slot));
    object.resume_animation(uint32_t(slot));
    object.advance_animation_state(uint32_t(slot), parameter->time_offset);
    anim_handle_u* handle = append_new(active);
    handle->kind = base_anim_param_u::kind_idle;
    handle->param_index = index;
    handle->slot = slot;
}

void anim_ctrl_u::choose_random(int32_t index)
{
    // A waiting handle or a running timer puts off the next draw, so a parameter has at most one
    // of each.
    if (has_pending(index) || has_timer(index))
        return;
    const anim_random_u* parameter = as_random(params.at(uint32_t(index)));
    const float x = float(random ? random() : zarel::rand()) / 32767.0f;
    // x runs from 0 to 1 inclusive and the test is strict. With a probability of 0.5 a draw of
    // 16383 (about 0.49998) wins and 16384 (about 0.50002) loses; 0 never wins, and 1 loses only
    // to 32767. A lost draw also costs the delay before the next one.
    if (!(parameter->probability > x)) {
        add_timer(index, parameter->repeat_min_delay);
        return;
    }
    anim_handle_u* handle = append_new(pending);
    handle->kind = base_anim_param_u::kind_random;
    handle->param_index = index;
    model_object_u& object = *model.get();
    // The interrupted animations are not cut off: each runs to the end of its cycle, and
    // start_pending waits until finish_handles has removed them.
    for (uint32_t k = 0; k < parameter->interrupt_indices.count(); ++k)
        for (uint32_t a = 0; a < active.count(); ++a)
            if (const anim_handle_u* playing = active.at(a);
                playing->param_index == int32_t(parameter->interrupt_indices[k]))
                finish_cycle(object, playing->slot);
}

bool anim_ctrl_u::is_played(int32_t index) const
{
    for (uint32_t a = 0; a < active.count(); ++a)
        if (active.at(a)->param_index == index)
            return true;
    return false;
}

bool anim_ctrl_u::interrupted_by(const owner_array_t<anim_handle_u>& handles,
                                 const owner_array_t<base_anim_param_u>& parameters, int32_t index)
{
    for (uint32_t h = 0; h < handles.count(); ++h) {
        const anim_handle_u* handle = handles.at(h);
        if (handle->kind != base_anim_param_u::kind_random)
            continue;
        const anim_random_u* parameter = as_random(parameters.at(uint32_t(handle->param_index)));
        for (uint32_t k = 0; parameter && k < parameter->interrupt_indices.count(); ++k)
            if (int32_t(parameter->interrupt_indices[k]) == index)
                return true;
    }
    return false;
}

bool anim_ctrl_u::has_timer(int32_t index) const
{
    for (uint32_t t = 0; t < timers.count(); ++t)
        if (timers.at(t)->param_index == index)
            return true;
    return false;
}

bool anim_ctrl_u::has_pending(int32_t index) const
{
    for (uint32_t p = 0; p < pending.count(); ++p)
        if (pending.at(p)->param_index == index)
            return true;
    return false;
}

void anim_ctrl_u::add_timer(int32_t index, float remaining)
{
    anim_timer_u* timer = append_new(timers);
    timer->param_index = index;
    timer->remaining = remaining;
}

std::string anim_ctrl_u::animation_name(int32_t index) const
{
    const base_anim_param_u* parameter = params.at(uint32_t(index));
    const model_anim_u* animation = parameter ? parameter->animation.get() : nullptr;
    if (animation && animation->get_item())
        return animation->get_item()->name().c_str();
    // The unsigned comparison turns away a negative index as well.
    return uint32_t(index) < param_names.size() ? param_names[uint32_t(index)] : std::string();
}

const char* anim_ctrl_u::model_name() const
{
    const model_object_u* object = model.get();
    return object ? object->desc_name() : "";
}

}  // namespace zarel
