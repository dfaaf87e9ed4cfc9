/*
 * Keeps the one list of registered textures and steps each entry through its own update(), in the
 * order of the list.
 */
#include "render/dynamic_texture.h"

namespace zarel {

array_dyn_t<dynamic_texture_t*>& dynamic_texture_list()
{
    // Built on the first call, so a static object's constructor in another file can already
    // register.
    static array_dyn_t<dynamic_texture_t*> list;
    return list;
}

bool dynamic_texture_append(dynamic_texture_t* texture)
{
    auto& list = dynamic_texture_list();
    return list.append_copy(list.count() - 1, texture) != nullptr;
}

bool dynamic_texture_remove(dynamic_texture_t* texture)
{
    auto& list = dynamic_texture_list();
    for (uint32_t i = 0; i < list.count(); ++i) {
        if (list[i] == texture) {
            list.remove(i);
            return true;
        }
    }
    return false;
}

void dynamic_texture_remove_at(uint32_t index)
{
    dynamic_texture_list().remove(index);
}

void dynamic_textures_update(float frame_time)
{
    auto& list = dynamic_texture_list();
    // The count is read anew each turn: a texture appended by an update() is updated in the same
    // pass.
    for (uint32_t i = 0; i < list.count(); ++i)
        list[i]->update(frame_time);
}

}  // namespace zarel
