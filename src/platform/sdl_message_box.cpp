/*
 * Shows error messages through a replaceable handler, which starts as an SDL message box and goes
 * back to it when null is set, so the handler is never null.
 */
#include <SDL.h>

#include "platform/message_box.h"

namespace zarel {

namespace {
bool show_sdl_error_box(const char* caption, const char* text)
{
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption ? caption : "", text ? text : "", nullptr) == 0;
}

message_box_handler_t box_handler = show_sdl_error_box;
}  // namespace

void set_message_box_handler(message_box_handler_t handler) { box_handler = handler ? handler : show_sdl_error_box; }

bool platform_show_error_box(const char* caption, const char* text) { return box_handler(caption, text); }

}  // namespace zarel
