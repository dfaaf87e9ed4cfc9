// What the unit text reader and writer tests share: a folder mounted at
// "/data" on the root device, a resource-tie handler for the texture ties of
// skin_u, a unit class that counts its instances, and helpers that write a
// text, read it and keep the log.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ufs/uberfs_device.h"
#include "unit_test_classes.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_resource_tie.h"
#include "zlcore/units/unit_writer.h"

namespace zarel::test {

// Counts live instances, so a test can tell that nothing a failed read made
// is left once the deferred queue ran. Its post-load hook answers !fail_load.
class tracked_u : public unit_t {
    ZL_UNIT_CLASS(tracked_u, unit_t)

    tracked_u() { ++alive; }
    ~tracked_u() override { --alive; }
    bool on_loaded() override
    {
        ++loaded;
        return !fail_load;
    }
    bool prepare_save() override
    {
        ++prepared;
        return !fail_prepare;
    }
    bool finish_save() override
    {
        ++finished;
        return true;
    }

    int32_t n = 0;
    bool fail_load = false;
    bool fail_prepare = false;
    owner_ptr_t<tracked_u> own;
    owner_array_t<tracked_u> own_a;
    link_ptr_t<tracked_u> link;
    link_array_t<tracked_u> link_a;
    int loaded = 0;
    int prepared = 0;
    int finished = 0;

    static int alive;
};

// Textures by name, made on first request; "missing" names none.
class texture_ties_t : public unit_resource_tie_t {
public:
    explicit texture_ties_t(unit_system_t* system) : system_(system) {}

    std::map<std::string, texture_u*> textures;
    int obtained = 0;
    int reclaimed = 0;

    bool get_resource_name(mstring_t& out, const unit_base_t* resource) override;
    bool is_resource_unit(const unit_base_t* unit) override;
    void destroy_scalar(unit_base_t* unit, const unit_attribute_t* attribute) override;
    unit_base_t* obtain_resource(const char* name, unit_base_t* holder, const unit_attribute_t* attribute) override;
    void reclaim_resource(unit_base_t* resource, unit_base_t* holder, const unit_attribute_t* attribute) override;
    bool get_value_scalar(const unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t*& out) override;
    bool set_value_scalar(unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t* value) override;

private:
    unit_system_t* system_;
    owner_array_t<texture_u> owned_;
};

class unit_text_fixture : public unit_fixture {
public:
    void SetUp() override;
    void TearDown() override;

    // Writes the bytes to "/data/<name>" (below the temporary folder).
    void put(const std::string& name, const std::string& bytes) { folder.put(name, bytes); }
    std::string get(const std::string& name) { return read_text_file(folder / name); }

    // Reads "/data/<name>" into the context's roots; the log is kept in log.
    bool read(const std::string& name);
    // put, then read.
    bool read_text(const std::string& text, const std::string& name = "t.kul")
    {
        put(name, text);
        return read(name);
    }
    // Units made by the last successful read, in roots order.
    unit_base_t* root(uint32_t index) { return context->roots[index].get(); }
    uint32_t root_count() { return context ? context->roots.count() : 0; }

    // Writes the units (mode 3) to "/data/<name>" and returns the bytes.
    std::string write_units(std::initializer_list<unit_base_t*> units, const std::string& name = "out.kul",
                            bool* result = nullptr);

    // Whether any logged message contains the text.
    bool logged(const std::string& text) const;
    std::string log_text() const;

    temp_folder_t folder;
    std::unique_ptr<native_device_t> data_device;
    std::unique_ptr<recording_handler_t> log;
    std::unique_ptr<file_t> file;
    std::unique_ptr<unit_load_context_t> context;
    texture_ties_t* ties = nullptr;
};

}  // namespace zarel::test
