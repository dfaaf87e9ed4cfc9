// Reads arbitrary bytes behind a header the editor accepts as its settings
// file, into an editor over a fresh game controller that holds the default
// items the editor's set-up makes. Whatever the bytes, every default item is
// still there afterwards, and a record that was not read whole leaves the
// default it would have replaced as it was. The records check their counts
// against the bytes left, so the work stays within the input's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "map_fuzz_setup.h"
#include "game/management/base_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/sign_item.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

constexpr size_t max_input = 1u << 20;

class settings_fuzz_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS(settings_fuzz_ctrl_u, base_ctrl_u)
};

ZL_UNIT_ATTRIBUTES(settings_fuzz_ctrl_u, "fuzz_settings_ctrl")

void put_u32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    if (size > max_input)
        return 0;
    fuzz::map_fuzz_setup_once();
    owner_ptr_t<settings_fuzz_ctrl_u> controller(create_default_unit<settings_fuzz_ctrl_u>());
    owner_ptr_t<core_editor_u> editor(create_default_unit<core_editor_u>());
    if (!controller || !editor)
        std::abort();
    editor->map_ctrl.assign(controller.get());
    owner_ptr_t<kdop_item_u>* slots[] = {&editor->default_buildings, &editor->default_model,
                                         &editor->default_prefab,    &editor->default_road,
                                         &editor->default_map_overlay};
    const uint32_t kinds[] = {KIT_buildings, KIT_model, KIT_prefab, KIT_road, KIT_map_overlay};
    for (int i = 0; i < 5; ++i) {
        owner_ptr_ret_t<kdop_item_u> made = controller->new_item(kinds[i]);
        slots[i]->adopt(made);
    }
    owner_ptr_ret_t<sign_item_u> sign = controller->create_sign_item();
    editor->default_sign.adopt(sign);

    std::vector<uint8_t> bytes;
    put_u32(bytes, core_ctrl_u::map_version);
    const uint64_t game_id = controller->get_game_id();
    put_u32(bytes, uint32_t(game_id));
    put_u32(bytes, uint32_t(game_id >> 32));
    put_u32(bytes, controller->get_game_map_version());
    put_u32(bytes, 78);
    bytes.insert(bytes.end(), data, data + size);
    mem_file_t file(bytes.data(), uint32_t(bytes.size()));
    editor->read_settings(file);
    for (owner_ptr_t<kdop_item_u>* slot : slots)
        if (!*slot)
            std::abort();
    if (!editor->default_sign)
        std::abort();
    editor.reset();
    controller.reset();
    run_deferred_unit_destruction();
    return 0;
}
