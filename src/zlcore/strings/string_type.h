// Read-only text reference: one pointer to NUL-terminated bytes, no stored
// length. A null pointer reads as the empty text, so callers may pass null
// wherever a text is optional.
#pragma once

#include <cstring>

namespace zarel {

struct string {
    const char* text = nullptr;

    constexpr string() = default;
    constexpr string(const char* t) : text(t) {}  // NOLINT: texts convert freely

    const char* c_str() const { return text ? text : ""; }
    size_t length() const { return text ? std::strlen(text) : 0; }
    bool empty() const { return !text || !*text; }
};

}  // namespace zarel
