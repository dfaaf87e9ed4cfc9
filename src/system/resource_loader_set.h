// A few extension loaders registered with one memory manager for as long as
// both live: what a library that brings resource classes holds.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "system/resource_loader.h"

namespace zarel {

class memory_manager_t;

struct extension_record_t {
    const char* extension;
    const unit_descriptor_t* descriptor;
};

class extension_loader_set_t {
public:
    extension_loader_set_t(memory_manager_t* manager, std::initializer_list<extension_record_t> records);
    // A manager that went first took its loader list with it.
    ~extension_loader_set_t();
    extension_loader_set_t(const extension_loader_set_t&) = delete;
    extension_loader_set_t& operator=(const extension_loader_set_t&) = delete;

private:
    memory_manager_t* manager_;
    std::vector<std::unique_ptr<extension_loader_t>> loaders_;
};

}  // namespace zarel
