// SDL keeps the clipboard's text as UTF-8; the game's texts are one byte a
// character, read as Latin-1 on the way out and back.
#include <SDL.h>

#include <cstdint>

#include "platform/clipboard.h"

namespace zarel {

namespace {

std::string to_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto code = uint8_t(c);
        if (code < 0x80) {
            out += c;
        } else {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Decodes at most max_length characters. A sequence that is broken or
// stands for a character beyond 255 becomes one '?'.
void from_utf8(const char* text, std::string& out, size_t max_length)
{
    const auto* at = reinterpret_cast<const uint8_t*>(text);
    while (*at && out.size() < max_length) {
        const uint8_t lead = *at++;
        if (lead < 0x80) {
            out += char(lead);
            continue;
        }
        // The continuation bytes a lead byte announces; a stray
        // continuation byte or an invalid lead stands alone.
        const uint32_t follow = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        uint32_t code = follow == 1 ? lead & 0x1Fu : follow == 2 ? lead & 0x0Fu : lead & 0x07u;
        bool whole = follow != 0;
        for (uint32_t i = 0; i < follow && whole; ++i) {
            if ((*at & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            code = code << 6 | (*at++ & 0x3Fu);
        }
        // An overlong zero would end the text early.
        out += whole && code != 0 && code < 0x100 ? char(code) : '?';
    }
}

class sdl_clipboard_t final : public clipboard_backend_t {
public:
    bool set_text(std::string_view text) override
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return false;
        return SDL_SetClipboardText(to_utf8(text).c_str()) == 0;
    }

    bool get_text(std::string& out, size_t max_length) override
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
            return false;
        char* text = SDL_GetClipboardText();
        if (!text)
            return false;
        from_utf8(text, out, max_length);
        SDL_free(text);
        return true;
    }
};

}  // namespace

clipboard_backend_t& sdl_clipboard()
{
    static sdl_clipboard_t clipboard;
    return clipboard;
}

}  // namespace zarel
