// Effect files (.rfx): a class name, a flags word and, per rendering path, a
// technique of passes naming their render state, programs and semantics.
// rfx_u reads the file and keeps the parsed record; the effect manager builds
// effects from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/gfx_path.h"
#include "render/resource_unit.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/strings/mstring.h"

namespace zarel {

class vprocess;

struct rfx_pass_t {
    string_dyn_t pass_class;
    string_dyn_t semantics;
    string_dyn_t state_setup;
    string_dyn_t vertex_setup;
    string_dyn_t fragment_setup;
};

struct rfx_technique_t {
    uint32_t path = gfx_path_none;
    array_dyn_t<rfx_pass_t> passes;
};

struct rfx_record_t {
    string_dyn_t effect_class;
    uint32_t flags = 0;
    array_dyn_t<rfx_technique_t> techniques;

    void clear();
};

class rfx_u : public resource_unit_u {
    ZL_UNIT_CLASS(rfx_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    // A file that does not parse in full is a failed load: its bytes are
    // given back and the item stays not resident, so a half-read effect is
    // never built.
    bool load() override;

    rfx_record_t record;

private:
    // The process whose dependants chain the bound unit raised.
    vprocess* owner_ = nullptr;
};

// Clears the record and parses the item's data into it.
bool rfx_parse(rfx_record_t& record, c_item_t* item);
// The same on bytes; `name` names the file in messages.
bool rfx_parse_text(rfx_record_t& record, const uint8_t* text, size_t length, const char* name);

}  // namespace zarel
