/*
 * Walks a text with strspn and strcspn and copies its tokens into the caller's string. The
 * constructor finds the first token; take, which serves next and next_fit, hands out one token and
 * moves on to the following one. Only the pointers are kept, so text and delimiters must outlive
 * the tokenizer.
 */
#include "zlcore/strings/string_tokenizer.h"

#include <cstring>

#include "zlcore/strings/mstring.h"

namespace zarel {

string_tokenizer_t::string_tokenizer_t(string text, string delimiters)
    : text_(text.c_str()), delimiters_(delimiters.c_str())
{
    const size_t lead = std::strspn(text_.text, delimiters_.text);
    position_ = text_.text[lead] ? int32_t(lead) : -1;
}

bool string_tokenizer_t::has_more() const { return position_ != -1 && text_.text[position_] != 0; }

// The position always rests on a non-delimiter, so the token's end is searched
// from the character after it.
bool string_tokenizer_t::take(mstring_t* target, bool& fitted)
{
    fitted = true;
    if (!has_more())
        return false;
    const char* text = text_.text;
    const size_t start = size_t(position_);
    const size_t end = start + 1 + std::strcspn(text + start + 1, delimiters_.text);
    uint32_t count = mstring_t::all_chars;
    if (text[end] == 0) {
        position_ = -1;
    } else {
        count = uint32_t(end - start);
        // For "a,,b" split at ",", the first token has start 0 and end 1, and next becomes 3, past
        // both commas.
        const size_t next = end + 1 + std::strspn(text + end + 1, delimiters_.text);
        position_ = text[next] ? int32_t(next) : -1;
    }
    // The position has already moved, so a token that was cut, or skipped with a null target, is
    // not offered again.
    if (target)
        fitted = target->assign_at(count, text, 0, uint32_t(start));
    return true;
}

bool string_tokenizer_t::next(mstring_t* target)
{
    bool fitted;
    return take(target, fitted);
}

bool string_tokenizer_t::next_fit(mstring_t* target)
{
    bool fitted;
    return take(target, fitted) && fitted;
}

bool string_tokenizer_t::rest(mstring_t* target)
{
    const bool remainder = has_more();
    const int32_t start = position_;
    position_ = -1;
    if (!remainder)
        return false;
    // Delimiters inside the remainder are copied as they stand.
    return target ? target->assign_at(mstring_t::all_chars, text_, 0, uint32_t(start)) : true;
}

}  // namespace zarel
