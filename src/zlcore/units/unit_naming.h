// The naming directory: one tree for every unit system, directory nodes for
// the inner components of dotted names and the units themselves as leaves.
// Components are tokens, so names are case-insensitive and a component has at
// most 12 characters. Failures answer false or null and log nothing; the
// callers report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zlcore/units/unit_base.h"

namespace zarel {

class mstring_t;
struct unit_name_slot_hint_t;

struct unit_dir_node_t {
    unit_dir_node_t* parent;
    unit_dir_node_t* next;
    unit_dir_node_t* prev;
    token_t token;
    unit_dir_node_t* dirs;
    unit_name_node_t* units;
};

// Empties the directory and makes a new node pool (the old one goes).
void init_unit_naming();
// Frees the node pool; the directory is empty afterwards.
void shutdown_unit_naming();

// With refuse_nameless set, a first component "_nameless" (any case) fails.
bool validate_unit_name(const char* name, bool refuse_nameless);
// False when the name is invalid or held by another unit; true when the unit
// already has it. A unit that had another name loses it.
bool register_unit_name(bool refuse_nameless, const char* name, unit_name_node_t& node);
// register_unit_name for a name the caller has just looked up and found free
// (and may hold "_nameless"): the second look-up is skipped.
bool register_free_unit_name(const char* name, unit_name_node_t& node);
unit_t* find_unit_by_name(const char* name);

// A dotted name split into its tokens once, for a look-up and, when the
// name is free, its registration: the reader does both for most names.
struct unit_name_parts_t {
    static constexpr uint32_t max_components = 64;
    // Only the first count tokens are ever written or read: the reader
    // splits a name or two per unit, and clearing all of them each time
    // cost more than most splits.
    unit_name_parts_t() {}
    union {
        token_t tokens[max_components];
    };
    uint32_t count = 0;
    bool first_is_nameless = false;
};

class unit_name_query_t {
public:
    explicit unit_name_query_t(const char* name);
    // The name's first `length` characters, which hold no NUL.
    unit_name_query_t(const char* name, size_t length);
    bool is_valid() const { return valid_; }
    // find_unit_by_name of the name. The hint, when given, learns where the
    // name's entry stands (see unit_name_index.h).
    unit_t* find(unit_name_slot_hint_t* hint = nullptr) const;
    // register_free_unit_name of the name; the hint as for find.
    bool register_free(unit_name_node_t& node, unit_name_slot_hint_t* hint = nullptr) const;

private:
    unit_name_parts_t parts_;
    bool valid_;
};
// Moves the source's name to the target; the source ends without a name.
// A hint taken when the source's name was found or registered spares the
// look-up of its entry.
void transfer_unit_name(unit_name_node_t& source, unit_name_node_t& target,
                        const unit_name_slot_hint_t* hint = nullptr);
// Starts loading what a transfer of the node's name will touch: a pass over
// many names then waits for memory once rather than once per name.
void prefetch_unit_name(const unit_name_node_t& node);
// From the directory node up, frees every node left with no children.
void prune_unit_directories(unit_dir_node_t* node);

// "_nameless" and the address's hexadecimal digits in groups of four from the
// right. Addresses are printed with all 16 digits of a 64-bit pointer.
bool make_nameless_unit_name(mstring_t& out, const unit_base_t* unit);
bool format_nameless_name(mstring_t& out, uintptr_t address);
token_t nameless_unit_token(const unit_base_t* unit);
token_t nameless_token_of(uintptr_t address);

// Directory nodes in use (tests: pruning).
uint32_t unit_directory_node_count();

}  // namespace zarel
