// The unit text writer: a set of units written as one .kul file in the
// canonical layout, and the safe save of a unit tree over an existing file.
//
// A unit in a writer's set carries the writer mark (unit_flag_in_writer_set):
// it is never added twice, it can be in one writer only, and the reference
// check knows it will be written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zlcore/units/unit_ptr.h"

namespace zarel {

class file_t;
class unit_system_t;

enum unit_traversal_t : uint32_t {
    utm_unit = 0,
    utm_owned = 1,
    utm_owned_and_linked = 2,
    utm_owned_all_systems = 3,
    utm_owned_and_linked_all_systems = 4,
};

class unit_save_t {
public:
    // The caller opens and closes the file.
    unit_save_t(file_t* file, unit_traversal_t traversal);
    ~unit_save_t();
    unit_save_t(const unit_save_t&) = delete;
    unit_save_t& operator=(const unit_save_t&) = delete;

    // The unit and, by the traversal mode, what it owns or links to, depth first.
    void add(unit_base_t* unit);
    // False when a reference or a value cannot be read back, a unit refused to
    // prepare or recover, or the file could not be written.
    bool write();
    // Takes the writer mark off and lets go of every unit.
    void clear();

    uint32_t count() const { return set_.count(); }
    unit_base_t* unit_at(uint32_t index) const { return set_[index].get(); }

private:
    // What the traversal mode adds with the unit, in attribute-table order.
    void collect_children(unit_base_t* unit, std::vector<unit_base_t*>& out);
    bool check_references();
    bool write_unit_block(unit_base_t* unit);
    bool write_unit_attribute(unit_base_t* unit, const unit_attribute_t* attribute);
    bool append_value(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t code, int64_t index);
    template <typename V>
    bool read_value(const unit_base_t* unit, const unit_attribute_t* attribute, int64_t index, V& out);
    bool flush(bool all);

    file_t* file_;
    unit_traversal_t traversal_;
    link_array_t<unit_base_t> set_;
    unit_system_t* restriction_ = nullptr;
    uint32_t depth_ = 0;
    // The text waiting to be written; it keeps its storage from line to line.
    std::string out_;
    bool write_failed_ = false;
    // A value was written that the reader refuses.
    bool unreadable_ = false;
};

// Writes root and everything it owns (from every unit system) to the "/" path
// through a temporary file beside it, which replaces the old file only when
// the whole write succeeded. A failed save keeps the old file and answers false.
bool save_unit_tree(const char* path, unit_base_t* root);

}  // namespace zarel
