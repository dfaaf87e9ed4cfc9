/*
 * Keeps a heap string as one pointer and one capacity. A string either points at the shared empty
 * text with capacity 0 or owns a heap buffer that it alone deletes. Assignments and appends go
 * through assign_at of the base class, while construction from a text and reserve allocate here. A
 * failed allocation raises no exception and leaves the string as it was.
 */
#include <cstring>
#include <new>

#include "zlcore/strings/mstring.h"

namespace zarel {

const char string_detail::shared_empty_text[1] = {0};

namespace {

using string_detail::shared_empty_text;

char* shared_empty() { return const_cast<char*>(shared_empty_text); }

}  // namespace

string_dyn_t::string_dyn_t(string text) : mstring_t(shared_empty())
{
    const size_t size = text.length() + 1;
    if (size > UINT32_MAX)
        return;
    // Exactly length + 1, also for an explicit empty text.
    char* buffer = new (std::nothrow) char[size];
    if (!buffer)
        return;  // stays empty: the caller sees a shorter text than it gave
    std::memcpy(buffer, text.c_str(), size);
    text_ = buffer;
    capacity_ = unsigned(size);
}

string_dyn_t::string_dyn_t(const string_dyn_t& other) : string_dyn_t(other.str()) {}

string_dyn_t::string_dyn_t(string_dyn_t&& other) noexcept : mstring_t(shared_empty()) { move_from(other); }

string_dyn_t::~string_dyn_t() { release(); }

string_dyn_t& string_dyn_t::operator=(const string_dyn_t& other)
{
    if (this != &other)
        assign(other);
    return *this;
}

string_dyn_t& string_dyn_t::operator=(string_dyn_t&& other) noexcept
{
    if (this != &other)
        move_from(other);
    return *this;
}

void string_dyn_t::release()
{
    // The pointer decides, not the text: an explicit "" owns a one-byte buffer that must be
    // deleted, while the shared text must not be.
    if (!uses_shared_empty())
        delete[] text_;
    text_ = shared_empty();
    capacity_ = 0;
}

bool string_dyn_t::uses_shared_empty() const { return text_ == shared_empty_text; }

void string_dyn_t::reserve(unsigned n)
{
    if (uses_shared_empty()) {
        // An empty string asked for 0 bytes keeps the shared text, so the terminator written below
        // has a byte to go to.
        if (n == 0)
            return;
        char* buffer = new (std::nothrow) char[n];
        if (!buffer)
            return;
        buffer[0] = 0;
        text_ = buffer;
        capacity_ = n;
        return;
    }
    if (capacity_ >= n)
        return;
    char* buffer = new (std::nothrow) char[n];
    if (!buffer)
        return;
    // The whole old buffer, terminator included, is copied before it is freed; n is larger than
    // capacity_ here.
    std::memcpy(buffer, text_, capacity_);
    delete[] text_;
    text_ = buffer;
    capacity_ = n;
}

void string_dyn_t::move_from(string_dyn_t& other)
{
    if (&other == this)
        return;
    // Frees this string's own buffer before the pointer is overwritten. Resetting other afterwards
    // leaves a single owner, so the buffer is not deleted twice.
    release();
    text_ = other.text_;
    capacity_ = other.capacity_;
    other.text_ = shared_empty();
    other.capacity_ = 0;
}

bool string_dyn_t::assign(const mstring_t& other) { return assign_at(all_chars, other.str(), 0, 0); }

bool string_dyn_t::assign_cstr(string text) { return assign_at(all_chars, text, 0, 0); }

bool string_dyn_t::append_cstr(string text, uint32_t source_offset, uint32_t count)
{
    return assign_at(count, text, uint32_t(length()), source_offset);
}

void string_dyn_t::copy_construct_range(string_dyn_t* destination, const string_dyn_t* source, size_t count)
{
    // Placement new destroys nothing, so destination must not hold live strings.
    for (size_t i = 0; i < count; ++i)
        new (destination + i) string_dyn_t(source[i]);
}

}  // namespace zarel
