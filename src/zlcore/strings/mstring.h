// Mutable strings. A mutable string never writes past its buffer: an operation
// that does not fit either grows a growable string or cuts the text to fit and
// answers false. Texts end in NUL; there is no stored length.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "zlcore/strings/string_type.h"

namespace zarel {

class file_t;
struct token_t;

class mstring_t {
public:
    // Count meaning "every character of the source".
    static constexpr uint32_t all_chars = UINT32_MAX;

    virtual ~mstring_t() = default;
    virtual bool can_grow() const = 0;
    // Makes the buffer hold n bytes where the storage allows; the caller
    // checks capacity afterwards.
    virtual void reserve(unsigned n) = 0;
    // Buffer size in bytes, terminator included.
    virtual unsigned capacity() const = 0;

    mstring_t(const mstring_t&) = delete;
    mstring_t& operator=(const mstring_t&) = delete;

    const char* c_str() const { return text_; }
    string str() const { return string(text_); }
    size_t length() const;

    // Writes at most count characters (all_chars: all) of source, starting at
    // source_offset, into this string at position, then a terminator.
    bool assign_at(uint32_t count, string source, uint32_t position, uint32_t source_offset);
    mstring_t& append(string text);
    bool append_char(char c);

    bool format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool append_format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool vformat_at(uint32_t position, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    // Fills target with this text, every occurrence of search replaced.
    bool replace_all(mstring_t& target, string search, string replacement) const;
    // Answers the number of characters scanned.
    unsigned replace_char(char find, char replacement);

    float to_float() const;

    // Appends the token's text, or "XxXxXxXxXxXx" when it has none.
    void append_token(token_t token);

    char& operator[](unsigned index);
    const char& operator[](unsigned index) const;

    // Stored form: 64-bit little-endian length, then the characters without
    // terminator. A null target skips the characters.
    static bool read_from_file(file_t& file, mstring_t* target);

protected:
    constexpr explicit mstring_t(char* text) : text_(text) {}

    char* text_;
};

namespace string_detail {
// Shared by every empty string_dyn_t for the whole run. It is const so that a
// stray write faults instead of changing every empty string at once; the
// capacity of 0 keeps every writer away from it.
extern const char shared_empty_text[1];
}  // namespace string_detail

// Heap string of exactly the size asked for. Empty strings share one static
// empty text and allocate nothing; an empty one needs no code to be made, so
// records holding one can be constant-initialised globals.
class string_dyn_t final : public mstring_t {
public:
    constexpr string_dyn_t() : mstring_t(const_cast<char*>(string_detail::shared_empty_text)) {}
    string_dyn_t(string text);  // NOLINT: texts convert freely
    string_dyn_t(const string_dyn_t& other);
    string_dyn_t(string_dyn_t&& other) noexcept;
    ~string_dyn_t() override;

    string_dyn_t& operator=(const string_dyn_t& other);
    string_dyn_t& operator=(string_dyn_t&& other) noexcept;

    bool can_grow() const override { return true; }
    // When no memory can be had the string stays as it was; the writing
    // operation then cuts its text and answers false.
    void reserve(unsigned n) override;
    unsigned capacity() const override { return capacity_; }

    void move_from(string_dyn_t& other);
    bool assign(const mstring_t& other);
    bool assign_cstr(string text);
    bool append_cstr(string text, uint32_t source_offset = 0, uint32_t count = all_chars);

    // Constructs count strings in raw storage as copies of source.
    static void copy_construct_range(string_dyn_t* destination, const string_dyn_t* source, size_t count);

    bool uses_shared_empty() const;

private:
    void release();

    unsigned capacity_ = 0;
};

// Inline buffer of N bytes; never grows, cuts instead.
template <unsigned N>
class string_local_t final : public mstring_t {
    static_assert(N >= 1, "a local string needs room for its terminator");

public:
    string_local_t() : mstring_t(buffer_) { buffer_[0] = 0; }
    string_local_t(string text) : string_local_t() { assign_at(all_chars, text, 0, 0); }  // NOLINT
    string_local_t(const string_local_t& other) : string_local_t() { assign_at(all_chars, other.str(), 0, 0); }
    ~string_local_t() override { text_ = nullptr; }

    string_local_t& operator=(const string_local_t& other)
    {
        if (this != &other)
            assign_at(all_chars, other.str(), 0, 0);
        return *this;
    }

    bool can_grow() const override { return false; }
    void reserve(unsigned) override {}
    unsigned capacity() const override { return N; }

private:
    char buffer_[N];
};

}  // namespace zarel
