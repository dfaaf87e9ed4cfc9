// Loads arbitrary bytes as a model animation and, when they pass its
// checks, reads its last duration, channel bone and key and both root
// tables' last entries: the ends the checks must keep inside the file.
// Then it plays the animation on an object of our skinned model for a few
// capped frames (jumps, stop frames and a fade among them), posing and
// skinning it at every frame.
#include <cstddef>
#include <cstdint>

#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "model_fuzz_world.h"

namespace {

void play(zarel::fuzz::model_fuzz_world_t& world, zarel::model_anim_u* anim)
{
    using namespace zarel;
    const model_packet_map_t packets;
    model_desc_u* desc = load_model_desc("/fuzz/skin.zmd");
    model_object_u* object = desc ? desc->create_object(0, 0, packets, false) : nullptr;
    if (!object)
        return;
    const int32_t slot = object->start_animation(anim, 0.75f);
    if (slot >= 0) {
        const uint32_t i = uint32_t(slot);
        object->anim_slots[i].flags |= anim_fade_in_first | anim_fade_out_at_stop;
        object->anim_slots[i].blend = 0.0f;
        object->anim_slots[i].fade_out_rate = -2.0f;
        test::open_draw_context_t context;
        for (uint32_t frame = 0; frame < fuzz::max_played_frames; ++frame) {
            if (frame == 2)
                object->set_animation_frame(i, int32_t(anim->get_frame_count()) - 3);
            if (frame == 4)
                object->finish_animation_cycle(i);
            if (frame == 6)
                object->set_animation_stop_frame(i, -1);
            object->advance_animations(fuzz::played_frame_seconds);
            object->draw(context);
        }
        object->stop_animation(i);
    }
    world.exercise(object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    fuzz::model_fuzz_world_t* world = fuzz::model_fuzz_input("/fuzz/anim.zma", data, size);
    if (!world)
        return 0;
    if (model_anim_u* anim = load_model_anim("/fuzz/anim.zma")) {
        const uint32_t frames = anim->get_frame_count(), channels = anim->get_channel_count();
        float sum = anim->get_length() + float(anim->get_flags() + anim->get_token().value % 7);
        if (frames)
            sum += anim->get_frame_durations()[frames - 1];
        if (channels)
            sum += anim->get_channel_bones()[channels - 1];
        if (frames && channels)
            sum += anim->get_keys()[frames * channels - 1].scale[2];
        if (const float* translations = anim->get_root_translations())
            sum += translations[3 * frames + 2];
        if (const float* rotations = anim->get_root_rotations())
            sum += rotations[4 * frames + 3];
        volatile float sink = sum;
        (void)sink;
        play(*world, anim);
    }
    world->flush();
    return 0;
}
