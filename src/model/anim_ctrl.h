// The cargo animation controller: plays a cargo model's own animations on
// its model object. Idle animations loop all the time; a random animation is
// chosen now and then by chance, lets the idle animations it names finish
// their loop, plays once, and gives way again after its delay. The owner (a
// vehicle carrying the cargo) binds the controller once with the cargo's
// animation parameters and calls update every frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/model_object.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class base_anim_param_u;

// One animation the controller plays or is about to play.
class anim_handle_u : public unit_t {
    ZL_UNIT_CLASS(anim_handle_u, unit_t)

    int32_t slot = -1;
    int32_t param_index = -1;
    // The parameter's kind: 1 idle, 2 random; 0 until set.
    uint32_t kind = 0;
};

// Holds a random parameter back until its time runs out.
class anim_timer_u : public unit_t {
    ZL_UNIT_CLASS(anim_timer_u, unit_t)

    int32_t param_index = -1;
    float remaining = 0.0f;
};

// Carries the kind of parameters one pass of the update handles.
class anim_event_u : public unit_t {
    ZL_UNIT_CLASS(anim_event_u, unit_t)

    uint32_t kind = 0;
};

class anim_ctrl_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(anim_ctrl_u, unit_t)

    // 0 to 32767, as the engine's rand.
    using random_source_t = std::function<int32_t()>;

    anim_ctrl_u();
    // clear, then the attributes.
    void destroy_attributes() override;
    // A copy is unbound: a controller belongs to one model object.
    unit_base_t* clone() const override;

    // Binds the controller to the model with clones of the parameters, the
    // random ones' interrupt names resolved to parameter indices (a name
    // that matches none is warned of and left out). A controller already
    // bound keeps its binding (logged) and answers false.
    bool init(model_object_u* object, const owner_array_t<base_anim_param_u>& parameters);
    // Nothing while unbound or while the model is not live.
    void update(float dt);
    // Stops every animation it started and lets go of the model.
    void clear();

    link_ptr_t<model_object_u> model;
    owner_array_t<base_anim_param_u> params;
    owner_array_t<anim_handle_u> active;
    owner_array_t<anim_timer_u> timers;
    owner_array_t<anim_handle_u> pending;
    // The draw of the random pass; the engine's rand unless a test sets one.
    random_source_t random;
    // The bound parameters' unit names (their clones have none), for the
    // warnings about animations without a name of their own.
    std::vector<std::string> param_names;

private:
    void finish_handles();
    void start_pending();
    void run_timers(float dt);
    void run_pass(const anim_event_u& event);
    void start_idle(int32_t index);
    void choose_random(int32_t index);

    bool is_played(int32_t index) const;
    // Whether a random handle of the list names the parameter among its
    // interrupts.
    static bool interrupted_by(const owner_array_t<anim_handle_u>& handles,
                               const owner_array_t<base_anim_param_u>& parameters, int32_t index);
    bool has_timer(int32_t index) const;
    bool has_pending(int32_t index) const;
    void add_timer(int32_t index, float remaining);
    const char* model_name() const;
    // The animation's file name, else the parameter's name.
    std::string animation_name(int32_t index) const;
};

}  // namespace zarel
