#include "zlcore/strings/mstring.h"

#include "zlcore/units/token.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "system/log.h"
#include "ufs/file.h"

namespace zarel {

namespace {

// True when p lies inside [begin, begin + size); std::less gives a total order
// over pointers into unrelated objects.
bool points_into(const char* p, const char* begin, size_t size)
{
    std::less<const char*> before;
    return !before(p, begin) && before(p, begin + size);
}

}  // namespace

size_t mstring_t::length() const { return std::strlen(text_); }

// The source is measured only as far as count and offset reach, so a short
// write from a long text stays cheap. A growable string gets exactly the bytes
// it needs, no more: callers that build long texts format them in one call.
bool mstring_t::assign_at(uint32_t count, string source, uint32_t position, uint32_t source_offset)
{
    const char* from = source.c_str();
    uint64_t remaining = 0;  // characters still to copy

    if (count != 0) {
        const int64_t room = int64_t(capacity()) - int64_t(position);
        // An offset past the source's end reads nothing, whatever the count:
        // the source is never read beyond its terminator.
        const bool whole = count == all_chars || uint64_t(count) + source_offset > UINT32_MAX;
        const size_t available =
            whole ? std::strlen(from) : strnlen(from, size_t(count) + source_offset);
        if (available <= source_offset) {
            from = "";
        } else {
            from += source_offset;
            const uint64_t n = available - source_offset;
            // Counting down the measured length, not looking for the source's
            // terminator, lets a string append a part of itself: the copy
            // overwrites that terminator.
            remaining = n;
            if (int64_t(n) >= room && can_grow()) {
                const uint64_t wanted = uint64_t(position) + n + 1;
                if (wanted <= UINT32_MAX && wanted > capacity()) {
                    // Appending a string to itself: the source moves with the buffer.
                    const char* old_text = text_;
                    const unsigned old_capacity = capacity();
                    const bool own = points_into(from, old_text, old_capacity);
                    reserve(unsigned(wanted));
                    if (own)
                        from = text_ + (from - old_text);
                }
            }
        }
    }

    const unsigned cap = capacity();
    const bool nothing_to_copy = remaining == 0 || *from == 0;
    if (cap == 0)
        return nothing_to_copy;
    if (position >= cap)
        return false;  // not even the terminator fits

    char* to = text_ + position;
    char* const last = text_ + cap - 1;
    // The measured characters hold no terminator: they are copied as a block
    // unless they overlap the destination, where the copy goes byte by byte
    // as it always did.
    const uint64_t block = std::min<uint64_t>(remaining, uint64_t(last > to ? last - to : 0));
    if (block != 0 && (from + block <= to || to + block <= from)) {
        std::memcpy(to, from, size_t(block));
        to += block;
        from += block;
        remaining -= block;
    }
    while (remaining != 0 && *from != 0 && to < last) {
        *to++ = *from++;
        --remaining;
    }
    *to = 0;
    return remaining == 0 || *from == 0;
}

mstring_t& mstring_t::append(string text)
{
    assign_at(all_chars, text, uint32_t(length()), 0);
    return *this;
}

bool mstring_t::append_char(char c)
{
    if (c == 0)
        return true;
    const size_t len = length();
    const size_t needed = len + 2;
    if (capacity() < needed) {
        if (!can_grow() || needed > UINT32_MAX)
            return false;
        reserve(unsigned(needed));
        if (capacity() < needed)
            return false;
    }
    text_[len] = c;
    text_[len + 1] = 0;
    return true;
}

bool mstring_t::format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool result = vformat_at(0, format, args);
    va_end(args);
    return result;
}

bool mstring_t::append_format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool result = vformat_at(uint32_t(length()), format, args);
    va_end(args);
    return result;
}

bool mstring_t::vformat_at(uint32_t position, const char* format, va_list args)
{
    int needed = -1;
    auto measure = [&] {
        va_list copy;
        va_copy(copy, args);
        needed = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
    };

    if (can_grow()) {
        measure();
        if (needed >= 0) {
            const uint64_t wanted = uint64_t(position) + uint64_t(needed) + 1;
            if (wanted <= UINT32_MAX && wanted > capacity())
                reserve(unsigned(wanted));
        }
    }

    const unsigned cap = capacity();
    if (position >= cap)
        return false;  // no room even for the terminator; nothing is written
    const size_t size = cap - position;

    va_list copy;
    va_copy(copy, args);
    int answer = std::vsnprintf(text_ + position, size, format, copy);
    va_end(copy);
    if (answer < 0) {
        if (needed < 0)
            measure();
        answer = needed;
    }
    text_[cap - 1] = 0;
    return answer >= 0 && size_t(answer) < size;
}

// The target is filled by appends, so a local target cuts and a dyn target
// grows; the running length saves measuring the target on every append.
bool mstring_t::replace_all(mstring_t& target, string search, string replacement) const
{
    if (&target == this) {
        // Writing into the text being scanned would read what was just written.
        string_dyn_t copy(str());
        if (copy.length() != length())
            return false;
        return copy.replace_all(target, search, replacement);
    }

    if (target.capacity() != 0)
        target.text_[0] = 0;

    const char* text = text_;
    const char* find = search.c_str();
    const char* with = replacement.c_str();
    const size_t find_length = std::strlen(find);
    const size_t with_length = std::strlen(with);
    size_t written = 0;
    size_t at = 0;

    if (find_length != 0) {
        for (const char* hit = std::strstr(text, find); hit; hit = std::strstr(text + at, find)) {
            const size_t before = size_t(hit - text) - at;
            if (!target.assign_at(uint32_t(before), text, uint32_t(written), uint32_t(at)))
                return false;
            written += before;
            if (!target.assign_at(all_chars, with, uint32_t(written), 0))
                return false;
            written += with_length;
            at = size_t(hit - text) + find_length;
        }
    }
    return target.assign_at(all_chars, text, uint32_t(written), uint32_t(at));
}

unsigned mstring_t::replace_char(char find, char replacement)
{
    const unsigned cap = capacity();
    unsigned i = 0;
    for (; i < cap && text_[i] != 0; ++i) {
        if (text_[i] == find)
            text_[i] = replacement;
    }
    return i;
}

float mstring_t::to_float() const { return float(std::atof(text_)); }

char& mstring_t::operator[](unsigned index)
{
    if (index >= capacity())
        ZL_FATAL_AT("strings/strings_mutable_impl", "mstring_t bounds check failed");
    return text_[index];
}

const char& mstring_t::operator[](unsigned index) const
{
    if (index >= capacity())
        ZL_FATAL_AT("strings/strings_mutable_impl", "mstring_t bounds check failed");
    return text_[index];
}

// A stored length above 32 bits is refused rather than cut to its low bits:
// cutting would read a wrong text and leave the file in the middle of it.
bool mstring_t::read_from_file(file_t& file, mstring_t* target)
{
    unsigned char bytes[8];
    if (!file.read(bytes, sizeof bytes))
        return false;
    uint64_t length = 0;
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | bytes[i];
    if (length > UINT32_MAX)
        return false;
    // A length beyond what the file still holds is refused before anything
    // is reserved: a broken or hostile file must not make us ask for 4 GiB.
    fs_stat_t info;
    const uint64_t at = file.get_position();
    if (!file.stat(info) || at > info.size || length > info.size - at) {
        // As a failed character read does: emptied, never half read.
        if (target && target->capacity() > 0)
            target->text_[0] = 0;
        return false;
    }

    if (!target)
        return file.read(nullptr, length);

    if (length >= target->capacity()) {
        if (!target->can_grow() || length == UINT32_MAX)
            return false;
        target->reserve(unsigned(length + 1));
        if (target->capacity() <= length)
            return false;
    }
    if (!file.read(target->text_, length)) {
        target->text_[0] = 0;
        return false;
    }
    target->text_[length] = 0;
    return true;
}

void mstring_t::append_token(token_t token)
{
    char text[token_t::text_capacity];
    append(token_t::to_string(token, text) ? text : "XxXxXxXxXxXx");
}

}  // namespace zarel
