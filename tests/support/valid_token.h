// A token of a name the test knows to be valid; a name that is no token
// fails the test.
#pragma once

#include <gtest/gtest.h>

#include "zlcore/units/token.h"

namespace zarel::test {

inline token_t token(const char* text)
{
    token_t made;
    EXPECT_TRUE(token_t::from_string(text, made)) << text;
    return made;
}

}  // namespace zarel::test
