#include "ui/ui_def.h"

#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(ui_def_u, "ui_def", ZL_ATTR(ref_res_x), ZL_ATTR(ref_res_y))

ui_reference_size_t read_ui_reference_size(const char* path)
{
    ui_reference_size_t size;
    if (!fs_file_exists(path)) {
        log_warning("UI defs ('%s') not found, continuing with defaults: reference resolution = %dx%d.", path,
                    int(size.width), int(size.height));
        return size;
    }
    owner_ptr_t<ui_def_u> definition;
    owner_ptr_ret_t<ui_def_u> read = load_unit_tree<ui_def_u>(path);
    definition.adopt(read);
    if (!definition)
        return size;
    const uint32_t width = definition->ref_res_x;
    const uint32_t height = definition->ref_res_y;
    if (width == 0 || height == 0 || width > ui_def_u::largest_side || height > ui_def_u::largest_side) {
        log_error("UI defs ('%s') give a reference resolution of %ux%u, keeping %ux%u.", path, width, height,
                  size.width, size.height);
        return size;
    }
    log_info("Setting UI reference mode to: %ux%u...", width, height);
    size.width = width;
    size.height = height;
    return size;
}

}  // namespace zarel
