#include "game/rain_effect.h"

#include "sound/sound_system.h"
#include "sound/sound_unit.h"

namespace zarel {

namespace {
// Looped, and silent until the rain starts it.
void make_sound(owner_ptr_t<sound_u>& sound, const char* name)
{
    sound.assign(sound_create(name, SOUND_LOOPED, rain_effect_t::sound_group));
    if (sound)
        sound->set_volume(0.0f);
}
}  // namespace

rain_effect_t::rain_effect_t()
{
    make_sound(inside_sound, inside_sound_name);
    make_sound(outside_sound, outside_sound_name);
}

rain_effect_t::~rain_effect_t() = default;

bool rain_effect_t::is_playing(const sound_u* sound) { return sound && (sound->flags & SOUND_PLAY_REQUESTED); }

void rain_effect_t::set_interior_view(bool inside)
{
    interior_view = inside;
    if (!(intensity > audible_intensity))
        return;
    sound_u* starting = inside ? inside_sound.get() : outside_sound.get();
    sound_u* stopping = inside ? outside_sound.get() : inside_sound.get();
    if (starting && !is_playing(starting) && !viewer_covered)
        starting->play();
    if (stopping)
        stopping->stop();
}

void rain_effect_t::switch_sound(bool covered)
{
    if (!(intensity > audible_intensity))
        return;
    sound_u* active = interior_view ? inside_sound.get() : outside_sound.get();
    if (!active)
        return;
    if (covered && is_playing(active))
        active->stop();
    else if (!covered && !is_playing(active))
        active->play();
}

void rain_effect_t::set_sound_group(int32_t group)
{
    for (sound_u* sound : {inside_sound.get(), outside_sound.get()}) {
        if (!sound)
            continue;
        sound->group_key = group;
        if (group == -1 || group == sound_active_group())
            sound->flags &= ~SOUND_SUSPENDED;
        else
            sound->flags |= SOUND_SUSPENDED;
    }
}

}  // namespace zarel
