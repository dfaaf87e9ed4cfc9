// The editor's settings file: the default items new ones are made from and
// the editor's view settings, kept from one run to the next. Little-endian,
// no gaps:
//
//   u32 core map version; u64 game id; u32 game map version; u32 format (78);
//   the default buildings, model, prefab and road items as map item records
//   (u32 kind, the item); the default sign's record; the default map overlay
//   and sound items' records; thirteen 4-byte values (the two brush words,
//   the new node height, the settings float, the two settings words, the
//   background mode and colour, the free camera on the ground, the dialog
//   position x and y, the creation kind and the mode).
//
// The records refer to no node: the editor answers every index query with
// none while it writes them. The read gives back the items only; the sound
// item and the trailing values are kept for the file's readers to come, and
// the editor always starts with its set-up values for them.
#include <bit>
#include <memory>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/map_record_context.h"
#include "ufs/binary_stream.h"
#include "ufs/buffer_file.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ufs/window_file.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

constexpr uint32_t settings_format = 78;
constexpr uint32_t first_game_id_version = 606;

// Sets the editor's index mode for the write and gives the old one back
// however the write ends.
class index_mode_scope_t {
public:
    index_mode_scope_t(uint32_t& mode, uint32_t during) : mode_(mode) { mode_ = during; }
    ~index_mode_scope_t() { mode_ = IM_controller; }

private:
    uint32_t& mode_;
};

// An item's save writes its kind first, as in the map file.
bool write_item(file_t& file, kdop_item_u* item, const map_write_context_t& context)
{
    return item->save(&file, context);
}

// A record read into a new item of the default's class, which takes the
// default's place only when the whole record was read.
bool read_item(file_t* file, map_read_context_t& context, uint32_t kind, owner_ptr_t<kdop_item_u>& slot)
{
    uint32_t stored = 0;
    if (!context.read_u32(file, stored) || stored != kind || !slot)
        return false;
    owner_ptr_ret_t<kdop_item_u> made(
        static_cast<kdop_item_u*>(create_unit_in_default_system(slot->get_descriptor())));
    if (!made.get() || !made.get()->load(file, context))
        return false;
    slot.reset();
    slot.adopt(made);
    return true;
}

}  // namespace

void core_editor_u::save_settings()
{
    // The records are gathered in memory and written in one piece: a field
    // costs a copy rather than a request of the file's device.
    buffer_file_t bytes(settings_path);
    if (!write_settings(bytes))
        return;
    // A home that cannot take the file keeps the one there, silently: the
    // editor is closing and nobody is there to read a message.
    ufs_write_replacing(settings_path,
                        [&](file_t& file) { return file.write(bytes.data(), bytes.size()); });
}

bool core_editor_u::write_settings(file_t& file)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return false;
    kdop_item_u* items[] = {default_buildings.get(), default_model.get(), default_prefab.get(), default_road.get()};
    // A file without all its records would not read back; the one there is
    // kept instead.
    for (kdop_item_u* item : items)
        if (!item)
            return false;
    if (!default_sign || !default_map_overlay || !default_sound)
        return false;

    index_mode_scope_t scope(index_mode, IM_none);
    const map_write_context_t context(*controller);
    bool ok = file_write_u32(&file, core_ctrl_u::map_version);
    ok = ok && file_write_u64(&file, controller->get_game_id());
    ok = ok && file_write_u32(&file, controller->get_game_map_version());
    ok = ok && file_write_u32(&file, settings_format);
    for (int i = 0; i < 4 && ok; ++i)
        ok = write_item(file, items[i], context);
    ok = ok && default_sign->save(&file);
    ok = ok && write_item(file, default_map_overlay.get(), context);
    ok = ok && write_item(file, default_sound.get(), context);
    const uint32_t words[] = {
        brush_words[0],
        brush_words[1],
        std::bit_cast<uint32_t>(new_node_height),
        std::bit_cast<uint32_t>(settings_float),
        settings_words[0],
        settings_words[1],
        background_mode,
        background_colour,
        free_camera_to_ground ? 1u : 0u,
        uint32_t(dialog_position[0]),
        uint32_t(dialog_position[1]),
        creation_kind,
        mode,
    };
    for (uint32_t word : words)
        ok = ok && file_write_u32(&file, word);
    return ok;
}

void core_editor_u::load_settings()
{
    if (!map_ctrl)
        return;
    // A missing file is the first run's: nothing to say.
    if (!fs_file_exists(settings_path))
        return;
    std::unique_ptr<file_t> opened = fs_open_read(settings_path);
    if (opened)
        read_settings(*opened);
}

void core_editor_u::read_settings(file_t& source)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    const uint64_t start = source.get_position();
    const uint64_t size = source.get_size();
    window_file_t records(source, start, size > start ? size - start : 0);
    file_t* file = &records;

    uint32_t version = 0;
    if (!file_read_u32(file, version))
        return;
    controller->current_map_version = version;
    if (!accepted_core_map_version(version))
        return;
    uint32_t game_map_version = 0;
    if (version >= first_game_id_version) {
        uint64_t game_id = 0;
        if (!file_read_u64(file, game_id) || game_id != controller->get_game_id())
            return;
        if (!file_read_u32(file, game_map_version))
            return;
    }
    controller->game_map_version = game_map_version;
    if (!controller->accept_game_map_version(game_map_version))
        return;
    uint32_t format = 0;
    if (!file_read_u32(file, format) || format != settings_format)
        return;

    // No nodes and no items: a record naming one of either is refused, one
    // naming none (all ones) reads as none.
    map_read_context_t context(*controller, version, controller->nodes.count(), 0, controller->items.count(), 0, 0);
    context.set_window(&records);
    if (!read_item(file, context, KIT_buildings, default_buildings) ||
        !read_item(file, context, KIT_model, default_model) || !read_item(file, context, KIT_prefab, default_prefab) ||
        !read_item(file, context, KIT_road, default_road))
        return;
    if (!default_sign)
        return;
    owner_ptr_ret_t<sign_item_u> sign = controller->create_sign_item();
    if (!sign.get() || !sign.get()->load(file, context))
        return;
    default_sign.reset();
    default_sign.adopt(sign);
    read_item(file, context, KIT_map_overlay, default_map_overlay);
}

void core_editor_u::open_settings_dialog()
{
    // The modal run shows the pointer for its time (the dialog's record
    // notes it) and hides it again as it returns.
    if (std::unique_ptr<editor_dialog_t> dialog = create_settings_dialog())
        dialog->run_modal();
}

}  // namespace zarel
