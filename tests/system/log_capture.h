// Runs some code and returns everything it logged (both streams).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zarel {

template <typename F>
std::string captured_log(F&& f)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
}

}  // namespace zarel
