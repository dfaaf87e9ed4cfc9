// Loads arbitrary bytes as a model animation and, when they pass its
// checks, reads its last duration, channel bone and key and both root
// tables' last entries: the ends the checks must keep inside the file.
#include <cstddef>
#include <cstdint>

#include "model/model_anim.h"
#include "model_fuzz_world.h"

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
    }
    world->flush();
    return 0;
}
