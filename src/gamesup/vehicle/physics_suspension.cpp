/*
 * Interpolates a spring table over the compression and evaluates a saturating quadratic damper.
 * scale_for_load derives the two per-wheel factors from these same unscaled curves, so callers
 * multiply the results themselves.
 */
#include "gamesup/vehicle/physics_suspension.h"

namespace zarel {

float physics_suspension_t::spring(float x) const
{
    // Written negated so that NaN also ends here instead of reaching the integer cast.
    if (!(x >= 0.0f))
        return 0.0f;
    if (x > spring_table_end - 0.00001f)
        return spring_table[table_segments];
    const float t = x / table_step;
    uint32_t i = uint32_t(t);
    // Rounding of t near the end can reach the last entry; interpolate in
    // the last segment then.
    if (i >= table_segments)
        i = table_segments - 1;
    // A compression of 0.0058125 gives t = 1.5, halfway between entries 1 and 2: 1847.26.
    const float f = t - float(i);
    return spring_table[i] * (1.0f - f) + spring_table[i + 1] * f;
}

float physics_suspension_t::damper(float v) const
{
    const auto curve = [this](float w) { return damper_quadratic * w * w + damper_linear * w; };
    if (v > damper_saturation_speed)
        return damper_rebound_limit;
    if (v < -damper_saturation_speed)
        return -damper_bump_limit;
    if (v >= 0.0f)
        return curve(v);
    // At -0.3 the curve gives 1050, which 600/1400 turns into -450.
    return -(damper_bump_limit / damper_rebound_limit) * curve(-v);
}

void physics_suspension_t::scale_for_load(float load)
{
    spring_scale = load / spring(rest_compression);
    damper_scale = load / damper(damper_saturation_speed);
}

}  // namespace zarel
