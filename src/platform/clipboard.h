// The desktop clipboard's text, in the game's single-byte characters. The
// game reaches the desktop's clipboard through SDL; tests and runs without a
// desktop put an in-memory clipboard in its place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarel {

class clipboard_backend_t {
public:
    virtual ~clipboard_backend_t() = default;
    // False when the clipboard cannot take the text.
    virtual bool set_text(std::string_view text) = 0;
    // The first max_length characters of the clipboard's text; false when it
    // holds no text or cannot be read.
    virtual bool get_text(std::string& out, size_t max_length) = 0;
};

// A clipboard of its own, in memory: what set_text stored, byte for byte.
class memory_clipboard_t final : public clipboard_backend_t {
public:
    bool set_text(std::string_view text) override;
    bool get_text(std::string& out, size_t max_length) override;
    // Empties it: get_text then fails, as a desktop clipboard without text does.
    void clear();

private:
    std::string text_;
    bool holds_text_ = false;
};

// The desktop's clipboard through SDL's video subsystem, which must be
// running. Characters 128-255 travel as the Latin-1 characters of those
// codes; a character beyond them comes back as '?'.
clipboard_backend_t& sdl_clipboard();

// Null puts SDL's back; answers the previous one. The back end must outlive
// its use.
clipboard_backend_t* clipboard_set_backend(clipboard_backend_t* backend);

// Through the current back end. A text is taken up to its first zero byte,
// as the desktop's clipboard keeps it.
bool clipboard_set_text(std::string_view text);
// `out` is emptied first and stays empty on failure.
bool clipboard_get_text(std::string& out, size_t max_length = std::string::npos);

}  // namespace zarel
