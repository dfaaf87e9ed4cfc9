// The animation parameters of a cargo model (livestock that moves, for
// example): which animation plays, and whether it loops when idle or plays
// one cycle by chance. The cargo animation controller clones them for each
// animated cargo model and binds the random ones' interrupt lists.
#pragma once

#include <cstdint>

#include "model/model_anim.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class base_anim_param_u : public unit_t {
    ZL_UNIT_CLASS(base_anim_param_u, unit_t)

    enum kind_t : uint32_t { kind_base = 0, kind_idle = 1, kind_random = 2 };

    base_anim_param_u() = default;

    resource_tie_t<model_anim_u> animation;
    // Set by each class's constructor, never read from files.
    uint32_t kind = kind_base;

protected:
    explicit base_anim_param_u(kind_t own_kind) : kind(own_kind) {}
};

// Loops whenever it is not playing and no random animation holds it.
class anim_idle_u : public base_anim_param_u {
    ZL_UNIT_CLASS(anim_idle_u, base_anim_param_u)

    anim_idle_u() : base_anim_param_u(kind_idle) {}
    // A negative offset becomes 0; always succeeds.
    bool on_loaded() override;

    // Seconds the animation is advanced by when it starts.
    float time_offset = 0.0f;
};

// Plays one cycle when chosen by chance.
class anim_random_u : public base_anim_param_u {
    ZL_UNIT_CLASS_CUSTOM(anim_random_u, base_anim_param_u)

    anim_random_u() : base_anim_param_u(kind_random) {}
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // A negative delay becomes 0 and the probability is clamped to 0..1;
    // always succeeds.
    bool on_loaded() override;

    float repeat_min_delay = 0.0f;
    // Chosen in a free update when probability > rand() / 32767.
    float probability = 1.0f;
    // Names of the cargo's other parameters this one stops and waits for.
    array_dyn_t<string_dyn_t> interrupt_anim_ref;

    // Positions of the interrupt_anim_ref targets in the cargo's parameter
    // array; filled by the controller when it binds, not cloned.
    array_dyn_t<uint32_t> interrupt_indices;
};

}  // namespace zarel
