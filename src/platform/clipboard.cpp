/*
 * Routes clipboard text through one process-wide back end, SDL's until another is set, and
 * implements the in-memory one. Setting a back end only swaps a pointer; nothing here deletes it.
 */
#include "platform/clipboard.h"

namespace zarel {

namespace {
clipboard_backend_t* current_backend = nullptr;

clipboard_backend_t& backend() { return current_backend ? *current_backend : sdl_clipboard(); }

std::string_view up_to_zero(std::string_view text)
{
    // A zero byte at index 2 leaves two characters.
    const size_t zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}
}  // namespace

bool memory_clipboard_t::set_text(std::string_view text)
{
    text_.assign(text);
    holds_text_ = true;
    return true;
}

bool memory_clipboard_t::get_text(std::string& out, size_t max_length)
{
    // A stored empty text still counts as text, so the flag decides, not the length.
    if (!holds_text_)
        return false;
    out.assign(text_, 0, max_length);
    return true;
}

void memory_clipboard_t::clear()
{
    text_.clear();
    holds_text_ = false;
}

clipboard_backend_t* clipboard_set_backend(clipboard_backend_t* backend)
{
    clipboard_backend_t* previous = current_backend;
    current_backend = backend;
    return previous;
}

bool clipboard_set_text(std::string_view text) { return backend().set_text(up_to_zero(text)); }

bool clipboard_get_text(std::string& out, size_t max_length)
{
    out.clear();
    if (backend().get_text(out, max_length))
        return true;
    // A failing back end may have left part of a text in out.
    out.clear();
    return false;
}

}  // namespace zarel
