// MP3 sounds of known content made by our own generator (tools/make_test_mp3):
// the same rising tone as the Ogg test sounds (test_sound.h), encoded at a
// constant bit rate without tags, so a file is also a stream's body.
#pragma once

#include <cstdlib>
#include <string>

namespace zarel::test {

inline bool make_test_mp3(const std::string& path, int channels, int rate, int frames)
{
    const std::string command = std::string(MAKE_TEST_MP3_EXE) + " '" + path + "' " + std::to_string(channels) +
                                " " + std::to_string(rate) + " " + std::to_string(frames);
    return std::system(command.c_str()) == 0;
}

}  // namespace zarel::test
