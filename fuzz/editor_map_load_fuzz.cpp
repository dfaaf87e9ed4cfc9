// Loads arbitrary bytes as a map file through the editor's load into a fresh
// editor with both cameras: the core data, then the optional editor block of
// camera places. A map that loads leaves cameras at finite places with the
// zoom within 0..1, and the map's items and nodes numbered; one that does not
// leaves an empty map and no name. Inputs are capped at 1 MiB.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "map_fuzz_setup.h"
#include "game/management/base_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

constexpr size_t max_input = 1u << 20;

bool finite(const vec3_t& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    if (size > max_input)
        return 0;
    fuzz::map_fuzz_setup_once();
    owner_ptr_t<base_ctrl_u> controller;
    owner_ptr_ret_t<base_ctrl_u> made_controller = create_default_unit<base_ctrl_u>();
    controller.adopt(made_controller);
    owner_ptr_t<core_editor_u> editor;
    owner_ptr_ret_t<core_editor_u> made_editor = create_default_unit<core_editor_u>();
    editor.adopt(made_editor);
    owner_ptr_ret_t<top_camera_u> top = create_default_unit<top_camera_u>();
    editor->top_camera.adopt(top);
    owner_ptr_ret_t<free_camera_u> free = create_default_unit<free_camera_u>();
    editor->free_camera.adopt(free);
    if (!controller || !editor || !editor->top_camera || !editor->free_camera)
        std::abort();
    editor->map_ctrl.assign(controller.get());
    mem_file_t file(data, uint32_t(size));
    const bool loaded = editor->load_map_from(&file, "/map/fuzz.mbd");
    if (loaded) {
        const float zoom = editor->top_camera->zoom;
        if (!(zoom >= 0.0f && zoom <= 1.0f) || !finite(editor->top_camera->world_position) ||
            !finite(editor->free_camera->world_position))
            std::abort();
        for (uint32_t i = 0; i < controller->nodes.count(); ++i)
            if (controller->nodes.at(i) && controller->nodes.at(i)->node_index() != i)
                std::abort();
        if (editor->map_name != "/map/fuzz.mbd")
            std::abort();
    } else if (controller->items.count() != 0 || controller->nodes.count() != 0 || !editor->map_name.empty()) {
        std::abort();
    }
    editor.reset();
    controller.reset();
    run_deferred_unit_destruction();
    return 0;
}
