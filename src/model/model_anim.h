// The model animation resource (.zma): per frame a key for every animated
// bone, the frame durations and the optional root tables, used in place.
// The channels name geometry bones; whoever plays the animation on a
// geometry checks them against its bones.
#pragma once

#include <cstdint>

#include "model/model_file_layout.h"
#include "render/resource_unit.h"
#include "zlcore/units/token.h"

namespace zarel {

class model_anim_u : public resource_unit_u {
    ZL_UNIT_CLASS(model_anim_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    bool load() override;

    // Entry k is the duration of the step that leaves frame k.
    virtual const float* get_frame_durations();
    // Null without their flag; entry 0 of each is unused.
    virtual const float* get_root_translations();
    virtual const float* get_root_rotations();
    virtual const uint8_t* get_channel_bones();
    // Frame-major: frame count x channel count keys.
    virtual const zma_key_t* get_keys();
    virtual uint32_t get_channel_count();
    virtual uint32_t get_frame_count();
    virtual float get_length();
    virtual uint32_t get_flags();
    virtual token_t get_token();

    static unit_base_t* obtain_resource(const char* name);

private:
    const zma_header_t* header();
};

model_anim_u* load_model_anim(const char* name);

}  // namespace zarel
