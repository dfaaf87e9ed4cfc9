// Units that stand for a data file read as raw bytes (attributes of the
// resource data types own them), and the description of a mounted package.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class unit_resource_data_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(unit_resource_data_u, unit_t)

    // Marks the class for the declaration macros: owners of it are resource
    // data attributes.
    static constexpr bool is_resource_data_class = true;

    ~unit_resource_data_u() override;

    // Frees the data, then unit_t's step.
    void destroy_attributes() override;
    // File name and data are no attributes: the clone has neither.
    unit_base_t* clone() const override;

    virtual bool set_file(const char* file_name);
    virtual const uint8_t* get_data();
    virtual bool is_ready();

    const char* file_name() const { return file_.c_str(); }

protected:
    void free_data();

    uint8_t* data_ = nullptr;
    string_dyn_t file_;
};

class package_u : public unit_t {
    ZL_UNIT_CLASS(package_u, unit_t)

    string_dyn_t path;  // no attribute
    string_dyn_t display_name;
    string_dyn_t author;
};

}  // namespace zarel
