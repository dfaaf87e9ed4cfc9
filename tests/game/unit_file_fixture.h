// Unit files of the game's own classes read and written in a temporary
// folder that is the file system's root, in a unit system of the test's own
// that knows only the listed classes; what was logged, and which files were
// opened.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/recording_device.h"
#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

class unit_file_fixture : public testing::Test {
protected:
    explicit unit_file_fixture(std::initializer_list<const unit_descriptor_t*> classes) : classes_(classes) {}
    explicit unit_file_fixture(std::span<const unit_descriptor_t* const> classes)
        : classes_(classes.begin(), classes.end())
    {
    }

    void SetUp() override
    {
        fs_startup();
        folder_device_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        root_ = std::make_unique<recording_device_t>(*folder_device_);
        fs_set_root_device(root_.get());
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        for (const unit_descriptor_t* descriptor : classes_)
            register_unit_type(bank_, descriptor);
    }
    void TearDown() override
    {
        run_deferred_unit_destruction();
        set_default_unit_system(nullptr);
        delete system_;
        fs_set_root_device(nullptr);
        root_.reset();
        folder_device_.reset();
        fs_shutdown();
    }

    // A unit file below the root: the units' text inside the file's frame.
    void put_units(const std::string& path, const std::string& units) const
    {
        folder_.put(path.substr(1), "KulNunit {\n" + units + "}\n");
    }
    std::string read_back(const std::string& path) const { return read_text_file(folder_ / path.substr(1)); }

    // The one tree of the file, of class T; null (logged) otherwise.
    template <typename T>
    owner_ptr_t<T> load(const std::string& path)
    {
        owner_ptr_t<T> unit;
        owner_ptr_ret_t<T> read = load_unit_tree<T>(path.c_str());
        unit.adopt(read);
        return unit;
    }

    recording_handler_t log_;
    temp_folder_t folder_;
    // The root: the folder, with the files read through it written down.
    std::unique_ptr<recording_device_t> root_;

private:
    std::vector<const unit_descriptor_t*> classes_;
    std::unique_ptr<native_device_t> folder_device_;
    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
};

}  // namespace zarel::test
