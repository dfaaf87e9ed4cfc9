// A terrain stamp: a small unit a road item owns, one per marked quad of the
// road's terrain strip. The terrain builder paints the quad at the stamp's
// row (counted along the road from 0) and column (c > 0 the c-th quad to the
// right of the road, -c the c-th to the left) with the stamp definition's
// grid, in the terrain material the material index selects (-1 the
// fallback). Its record is part of its road's record.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class file_t;
class map_read_context_t;
class stamp_data_u;

class stamp_item_u : public unit_base_t {
    ZL_UNIT_CLASS_CUSTOM(stamp_item_u, unit_base_t)

    // The record of map versions from 600 on: s16 material, u64 token of
    // the definition's name, u16 row, u16 column.
    static constexpr uint32_t record_size = 14;
    // Before 600: four u32.
    static constexpr uint32_t old_record_size = 16;

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Always the form of version 600 and later.
    virtual bool save(file_t* file) const;
    // The form of the context's version. A definition that cannot be found
    // leaves the link empty (logged); a failed read answers false.
    virtual bool load(file_t* file, map_read_context_t& context);
    // The definition, the material index, the row and the column.
    virtual void copy_from(const stamp_item_u* other);

    link_ptr_t<stamp_data_u> stamp;
    int16_t material = -1;
    uint16_t row = 0;
    int16_t column = 0;
};

}  // namespace zarel
