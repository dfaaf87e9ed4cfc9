// The task-modal error box of the platform: the game shows it when no
// graphics device works, just before it ends.
#pragma once

namespace zarel {

// Shows the text under the caption and waits for the player; false when no
// box could be shown (no display).
using message_box_handler_t = bool (*)(const char* caption, const char* text);

// Tests put a recording handler in place; null restores the platform's.
void set_message_box_handler(message_box_handler_t handler);
bool platform_show_error_box(const char* caption, const char* text);

}  // namespace zarel
