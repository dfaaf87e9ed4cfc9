// The sounds the suites of this folder read, made once per test program by
// our generator in a temporary folder, and a fixture that roots the file
// system there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/test_sound.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel::test {

// "/mono_1s.ogg": 1 s mono at 22050 Hz. "/loop_half.ogg": 0.5 s mono at
// 22050 Hz. "/long_mono.ogg": 3 s mono at 22050 Hz. "/music.ogg": 1.5 s
// stereo at 44100 Hz. "/tone_44k.ogg": 0.1 s mono at 44100 Hz.
// "/truncated.ogg": the 1 s mono sound cut short. "/noise.ogg": 0.5 s of
// mono white noise at 22050 Hz. "/chained_same.ogg": two
// links of 0.5 s mono at 22050 Hz; "/chained_changing.ogg": 0.5 s mono at
// 22050 Hz, then stereo at 44100 Hz. "/not_ogg.ogg": text.
inline const temp_folder_t& sound_folder()
{
    static const temp_folder_t folder;
    static const bool made = [] {
        bool ok = make_test_sound(folder / "mono_1s.ogg", 1, 22050, 22050) &&
                  make_test_sound(folder / "loop_half.ogg", 1, 22050, 11025) &&
                  make_test_sound(folder / "long_mono.ogg", 1, 22050, 66150) &&
                  make_test_sound(folder / "music.ogg", 2, 44100, 66150) &&
                  make_test_sound(folder / "tone_44k.ogg", 1, 44100, 4410) &&
                  make_test_sound(folder / "truncated.ogg", 1, 22050, 22050, "truncated") &&
                  make_test_sound(folder / "noise.ogg", 1, 22050, 11025, "noise") &&
                  make_test_sound(folder / "chained_same.ogg", 1, 22050, 11025, "chained 1 22050") &&
                  make_test_sound(folder / "chained_changing.ogg", 1, 22050, 11025, "chained 2 44100");
        folder.put("not_ogg.ogg", "this is no sound at all, only some text in its place");
        return ok;
    }();
    EXPECT_TRUE(made);
    return folder;
}

inline std::vector<uint8_t> sound_file_bytes(const std::string& name)
{
    std::ifstream file(sound_folder() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class sound_files_test : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string& path = sound_folder().path();
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), path);
        fs_set_root_device(root_.get());
    }
    void TearDown() override
    {
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }

private:
    std::unique_ptr<native_device_t> root_;
};

}  // namespace zarel::test
