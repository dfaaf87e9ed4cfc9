// The spring and damper of one wheel: a 41-point spring table over the
// compression and a saturating quadratic damper, both scaled per wheel so
// that the wheel carries its static load at the rest compression.
#pragma once

#include <cstdint>

namespace zarel {

struct physics_suspension_t {
    static constexpr uint32_t table_size = 41;

    float spring(float compression) const;
    // Positive while the suspension extends: the stronger side.
    float damper(float speed) const;
    // The scales that make the wheel carry the load at rest.
    void scale_for_load(float load);

    float damper_rebound_limit = 1400.0f;
    float damper_bump_limit = 600.0f;
    float damper_quadratic = -3888.888671875f;
    float damper_linear = 4666.66650390625f;
    float damper_saturation_speed = 0.6f;
    float damper_scale = 1.0f;
    float spring_table[table_size] = {
        0.0f,    1566.58f, 2127.94f, 2349.87f, 2480.42f, 2597.91f, 2689.30f, 2754.57f, 2806.79f, 2885.12f, 2937.34f,
        2989.56f, 3041.78f, 3080.94f, 3146.21f, 3198.43f, 3237.60f, 3302.87f, 3368.15f, 3420.37f, 3472.58f,
        3563.97f, 3642.30f, 3694.52f, 3772.85f, 3864.23f, 3955.61f, 4047.00f, 4203.66f, 4334.20f, 4464.75f,
        4582.25f, 4725.85f, 4921.67f, 5143.60f, 5339.43f, 5613.58f, 6005.22f, 6605.74f, 7767.62f, 10000.0f};
    float spring_table_start = 0.0f;
    float spring_table_end = 0.155f;
    float rest_compression = 0.075f;
    uint32_t table_segments = 40;
    float table_step = 0.003875f;
    float length_offset = 0.0f;
    float spring_scale = 1.0f;
    float compression = 0.075f;
    float previous_compression = 0.075f;
    float smoothed_speed = 0.0f;
    float previous_smoothed_speed = 0.0f;
};

}  // namespace zarel
