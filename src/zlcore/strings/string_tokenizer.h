// Splits a text at any of a set of delimiter characters; runs of delimiters
// count as one and produce no empty tokens.
#pragma once

#include <cstdint>

#include "zlcore/strings/string_type.h"

namespace zarel {

class mstring_t;

class string_tokenizer_t {
public:
    string_tokenizer_t(string text, string delimiters);

    bool has_more() const;
    // True when a token was taken, even if the copy into target was cut.
    bool next(mstring_t* target);
    // As next, but answers false when the token did not fit the target.
    bool next_fit(mstring_t* target);
    // Takes everything that is left and ends the tokenizer.
    bool rest(mstring_t* target);

private:
    bool take(mstring_t* target, bool& fitted);

    string text_;
    string delimiters_;
    int32_t position_ = -1;  // first character of the next token, -1 when none is left
};

}  // namespace zarel
