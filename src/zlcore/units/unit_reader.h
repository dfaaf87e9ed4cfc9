// The unit text reader: one .kul file (and the files it includes) turned into
// live units of a unit system.
//
// Every unit name met in a file, in a block header or in a reference, gets a
// placeholder (unit_proxy_u) that owns the block's unit while the file is
// parsed; an owner attribute that names a unit owns its placeholder instead.
// After parsing, links and owners are pointed at the real units, and the
// units nothing in the file owns become the roots. A read that fails leaves
// nothing behind: every unit it made is destroyed and every name it took is
// free again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zlcore/units/unit_ptr.h"

namespace zarel {

class file_t;
class unit_system_t;
class unit_text_scanner_t;

class unit_load_context_t {
public:
    // The name is the path messages show; the file's own path when null.
    unit_load_context_t(file_t* file, unit_system_t* system, const char* file_name = nullptr);
    ~unit_load_context_t();
    unit_load_context_t(const unit_load_context_t&) = delete;
    unit_load_context_t& operator=(const unit_load_context_t&) = delete;

    file_t* file;
    unit_system_t* system;
    std::string file_name;
    std::unique_ptr<unit_text_scanner_t> scanner;
    // Every unit of the file that no unit of the file owns, in the order in
    // which their names first occur. Filled by a successful read.
    owner_array_t<unit_base_t> roots;
    // In creation order; not owning. Only during a read.
    std::vector<unit_base_t*> created_units;
    // One placeholder per name, in order of first occurrence. Only during a read.
    link_array_t<unit_base_t> proxies;

    // The most the includes of the read may open and hold; a read that needs
    // more fails. Tools and fuzzers may lower them.
    uint32_t include_file_limit;
    uint64_t include_byte_limit;

    unit_base_t* current_unit = nullptr;
    std::string current_unit_name;  // as written in the file
    const unit_attribute_t* current_attribute = nullptr;
    bool current_is_array = false;
    uint32_t current_index = UINT32_MAX;  // all bits set for an append entry
};

// Reads the whole file; true leaves the root units in context.roots.
bool read_unit_file(unit_load_context_t& context);
// read_unit_file, then the single root taken out; null (logged) for none or many.
owner_ptr_ret_t<unit_base_t> check_unit_tree(unit_load_context_t& context);
void check_loaded_unit_type(const unit_base_t* unit, const unit_load_context_t& context, const char* expected_type);
// check_unit_tree, then the root kept only when it is of the class or derives
// from it; another class is logged and destroyed.
owner_ptr_ret_t<unit_base_t> read_root_unit(unit_load_context_t& context, const unit_descriptor_t* descriptor);

// Reads a unit file's bytes whole into out, followed by two NUL bytes that
// are not counted in the returned length. This is where a scrambled file is
// turned into plain text: the enciphered-file layer plugs in here, so every
// reader sees text. False (logged) when the file cannot be read.
bool read_unit_file_text(file_t* file, const char* name, std::vector<char>& out, size_t& length);

// Moves the units of the class (or derived from it, or unresolved
// references) to the end of the destination in their order: its capacity
// grows by their count first; a unit that is not live leaves an empty
// element. The others stay in units. False when the destination cannot grow.
bool append_filtered_units(array_t<owner_ptr_t<unit_base_t>>& units, const unit_descriptor_t* descriptor,
                           array_t<owner_ptr_t<unit_base_t>>& destination);

// The untyped bodies of the loading patterns below.
owner_ptr_ret_t<unit_base_t> load_unit_tree_of(const char* path, const unit_descriptor_t* descriptor);
bool load_filtered_units_of(const char* path, const unit_descriptor_t* descriptor,
                            array_t<owner_ptr_t<unit_base_t>>& out);

// A file holding one tree whose root is a T (or derives from T).
template <typename T>
owner_ptr_ret_t<T> load_unit_tree(const char* path)
{
    owner_ptr_ret_t<unit_base_t> unit = load_unit_tree_of(path, &T::descriptor);
    return owner_ptr_ret_t<T>(static_cast<T*>(unit.take()));
}

// Appends the file's top-level units of class T (or derived) to out.
template <typename T>
bool load_filtered_unit_array(const char* path, owner_array_t<T>& out)
{
    return load_filtered_units_of(path, &T::descriptor, out);
}

}  // namespace zarel
