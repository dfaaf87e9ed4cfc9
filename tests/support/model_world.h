// A small world for the model resources: a temporary folder as the file
// system's root, a memory server with a small pool, the model and k-DOP
// tree loaders, and the model fixtures our model tool writes from the
// descriptions in data/models:
//   /model/test/cube.zmd, .zmg     one part, one piece, two locators
//   /model/test/looks.zmd, .zmg    looks day and night x two materials,
//                                  variants full and bare, "visible"
//   /model/test/skinned.zmd, .zmg  two bones; skinned_idle, skinned_wave and
//                                  skinned_walk.zma of 1, 2 and 4 frames
//   /model/test/crate.zmc          looks dry and wet, variants full (a box
//                                  and a mesh) and empty
//   /model/test/sample.btr         three leaves under two inner nodes
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/resource/kdop_resource.h"
#include "model/model_loaders.h"
#include "support/temp_folder.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/token.h"

namespace zarel::test {

inline bool run_make_models(const std::string& folder)
{
    const std::string command = std::string(MAKE_MODELS_EXE) + " '" + MODEL_DESCRIPTIONS_DIR + "' '" + folder + "'";
    return std::system(command.c_str()) == 0;
}

// Our model tool writes the model files of every description of data/models
// below the folder. The tool is a sanitized program (half a second to start)
// whose output is the same at every run, so a test program runs it once and
// copies that output; a death test's child, which ends without tidying up its
// folders, runs the tool into the folder itself.
inline bool make_model_fixtures(const std::string& folder)
{
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        return run_make_models(folder);
    static const temp_folder_t made;
    static const bool made_ok = run_make_models(made.path());
    std::error_code error;
    std::filesystem::copy(made.path(), folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    return made_ok && !error;
}

// A token of a name the test knows to be valid, and a token's text.
inline token_t model_token(const char* text)
{
    token_t token;
    EXPECT_TRUE(token_t::from_string(text, token)) << text;
    return token;
}

inline std::string model_token_text(token_t token)
{
    char text[token_t::text_capacity];
    token_t::to_string(token, text);
    return text;
}

class model_world_t {
public:
    explicit model_world_t(uint32_t pool_bytes = 1u << 20)
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(pool_bytes);
        model_loaders_ = make_model_loaders(&manager());
        kdop_loader_ = make_kdop_loader(&manager());
    }
    ~model_world_t()
    {
        manager().flush(nullptr);
        manager().flush(nullptr);
        kdop_loader_.reset();
        model_loaders_.reset();
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    model_world_t(const model_world_t&) = delete;
    model_world_t& operator=(const model_world_t&) = delete;

    memory_manager_t& manager() { return server_->manager(); }

    // The fixtures listed above, below the root.
    bool make_fixtures() const { return make_model_fixtures(folder.path()); }

    void put(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        folder.put(name.substr(name.starts_with('/') ? 1 : 0), std::string(bytes.begin(), bytes.end()));
    }
    std::vector<uint8_t> read(const std::string& name) const
    {
        const std::string text = read_text_file(folder / name.substr(name.starts_with('/') ? 1 : 0));
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    temp_folder_t folder;

private:
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<extension_loader_set_t> model_loaders_;
    std::unique_ptr<extension_loader_set_t> kdop_loader_;
};

// Little-endian patches of fixture bytes.
inline void patch_u32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

inline uint32_t read_u32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

}  // namespace zarel::test
