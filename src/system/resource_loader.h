// Resource loaders decide the unit class of a new resource item from its
// name. The memory manager asks them from the last registered to the first,
// so a later, more specific loader wins over the fall-back registered first.
#pragma once

#include <cstdint>

namespace zarel {

struct unit_descriptor_t;

// The fall-back loader as it stands: it accepts every name.
class resource_loader_t {
public:
    resource_loader_t(const char* extension_text, const unit_descriptor_t* unit_descriptor)
        : extension(extension_text ? extension_text : ""), descriptor(unit_descriptor)
    {
    }
    resource_loader_t(const resource_loader_t&) = delete;
    resource_loader_t& operator=(const resource_loader_t&) = delete;
    virtual ~resource_loader_t() = default;

    // `name_extension` is the text after the last dot of the name's last path
    // component.
    virtual bool accepts(const char* name, const char* name_extension) const;
    virtual const unit_descriptor_t* unit_class(const char* name, const char* name_extension) const;

    const char* extension;
    const unit_descriptor_t* descriptor;
    uint8_t registered = 0;
};

// Accepts the names that end in its extension (dot included), byte for byte:
// the suffix decides, not the first dot, and letter case counts.
class extension_loader_t : public resource_loader_t {
public:
    using resource_loader_t::resource_loader_t;
    bool accepts(const char* name, const char* name_extension) const override;
};

}  // namespace zarel
