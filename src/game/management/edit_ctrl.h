// The editor's map controller: it owns the editor object and keeps many more
// segments, freeing them in large batches, since the editor looks at the map
// from far above.
//
// Stand-in: the editor object holds only its open dialog; the editor's start,
// cameras, HUD and frame come with the editor.
#pragma once

#include <cstdint>

#include "game/management/base_ctrl.h"

namespace zarel {

class core_editor_u;

class edit_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS_CUSTOM(edit_ctrl_u, base_ctrl_u)

    static constexpr uint32_t segment_pool_limit = 8192;
    static constexpr uint32_t segment_release_batch_size = 8192;

    edit_ctrl_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The editor's start (its cameras, HUD and map load) comes with the
    // editor; until then it starts nothing.
    void start() override {}
    core_editor_u* get_editor() const override;
    // The editor always shows full vegetation.
    int32_t get_detail_vegetation() const override { return 2; }

    owner_ptr_t<core_editor_u> editor;
};

}  // namespace zarel
