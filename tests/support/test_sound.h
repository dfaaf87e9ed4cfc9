// Sounds of known content made by our own generator (tools/make_test_sound):
// channel c at second t of a sound of T seconds is a tone of
// (220 + 440 t / T) (1 + c / 2) Hz at half the full scale, 16-bit once
// decoded. "truncated" keeps the headers and 60 % of the audio pages.
#pragma once

#include <cstdlib>
#include <string>

namespace zarel::test {

inline bool make_test_sound(const std::string& path, int channels, int rate, int frames, const char* mode = "")
{
    const std::string command = std::string(MAKE_TEST_SOUND_EXE) + " '" + path + "' " + std::to_string(channels) +
                                " " + std::to_string(rate) + " " + std::to_string(frames) + " " + mode;
    return std::system(command.c_str()) == 0;
}

}  // namespace zarel::test
