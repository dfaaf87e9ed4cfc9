/*
 * Shows and edits sound items, either the selected ones together or the editor's single default.
 * Both dialogs fill their list from the server's sounds and use the list index as entry data, so a
 * choice leads back to the same sound. The selection dialog writes through `change` and shows a
 * value as shared only when the items agree, while the defaults dialog writes to its one item
 * directly.
 */
#include "gamesup/management/editor/dialog/sound_item_dialog.h"

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/sound_item.h"
#include "gamesup/world/model_defs.h"

namespace zarel {

namespace {

// Null only when there is no server. The helpers take that null as an empty list, so callers pass
// it on untested.
const owner_array_t<sound_item_data_u>* sound_list(const core_resource_server_u* server)
{
    return server ? &server->sound_items : nullptr;
}

// Clears the old entries even when there is no list. Empty slots are skipped without renumbering:
// the sound in slot 2 keeps index 2 when slot 1 is empty.
void fill_sound_list(editor_dialog_t& dialog, const owner_array_t<sound_item_data_u>* list)
{
    editor_dialog_backend().clear_entries(dialog.window(), 1020);
    for (uint32_t i = 0; list && i < list->count(); ++i)
        if (const sound_item_data_u* data = list->at(i))
            dialog.combo_add(1020, data->name.c_str(), i);
}

}  // namespace

sound_item_dialog_t::sound_item_dialog_t() : live_item_dialog_t(resource, &sound_item_u::descriptor) {}

void sound_item_dialog_t::fill()
{
    // Order matters: show_values reads the gathered items and selects an entry in the list, so
    // both must be ready before it runs.
    gather_selection();
    enable_set_as_defaults();
    fill_sound_list(*this, sound_list(resource_server()));
    show_values();
}

void sound_item_dialog_t::show_values()
{
    // An item whose sound data went has no say in the shared one.
    sound_item_data_u* shared_data = nullptr;
    // Items with sounds A, none, A count as sharing A, while A, B count as differing. If no item
    // has a live sound, `found` stays false and nothing is shown as shared.
    bool found = false, differ = false;
    for_items<sound_item_u>([&](sound_item_u& s) {
        sound_item_data_u* data = s.sound_data.get();
        if (!data || !data->is_live())
            return;
        if (found && data != shared_data)
            differ = true;
        shared_data = data;
        found = true;
    });
    show_selection(1020, found && !differ, index_in_list(sound_list(resource_server()), shared_data));
    bool looped = false;
    // The result says whether the items agree, and the value arrives in the second argument;
    // show_check needs both to tell a mixed selection from a plain one.
    const bool same_looped = shared<sound_item_u>([](sound_item_u& s) { return s.looped; }, looped);
    show_check(1130, same_looped, looped);
    float distance = 0.0f;
    const bool same_distance = shared<sound_item_u>([](sound_item_u& s) { return s.activation_distance; }, distance);
    show_float(1000, same_distance, distance);
}

void sound_item_dialog_t::on_use_defaults()
{
    core_editor_u* owner = editor();
    kdop_item_u* source = owner ? owner->default_sound.get() : nullptr;
    if (!source || !source->is_live())
        return;
    copy_from_default(source);
    // Copying changes the items but not the controls, so they are read again.
    show_values();
}

void sound_item_dialog_t::on_select_end_ok(int control)
{
    if (control != 1020)
        return;
    // A null choice leaves every item as it was.
    if (sound_item_data_u* data = chosen_in_list(*this, 1020, sound_list(resource_server())))
        change<sound_item_u>([&](sound_item_u& s) { s.sound_data.assign(data); });
}

void sound_item_dialog_t::on_edit_change(int control)
{
    float value = 0.0f;
    // Text that get_float refuses changes nothing, so a half-typed number does not disturb the
    // items.
    if (control == 1000 && get_float(1000, value))
        change<sound_item_u>([&](sound_item_u& s) { s.activation_distance = value; });
}

void sound_item_dialog_t::on_check(int control)
{
    if (control != 1130)
        return;
    // Read once before the loop, so a mixed selection ends with the same state on all its sound
    // items.
    const bool looped = is_checked(1130);
    change<sound_item_u>([&](sound_item_u& s) { s.looped = looped; });
}

// ---- defaults

void sound_item_defaults_dialog_t::fill()
{
    core_editor_u* owner = editor();
    default_item.assign(owner ? owner->default_sound.get() : nullptr);
    // The link holds the general item type, so each handler casts again. Without an editor or a
    // default sound the result is null, and the dialog shows empty values.
    auto* item = dynamic_cast<sound_item_u*>(default_item.get());
    const owner_array_t<sound_item_data_u>* list = sound_list(editor_resource_server(*this));
    // Writes to the real default, not just to the display: a default without a sound takes the
    // first of the list.
    if (item && !item->sound_data.get() && list && list->count() != 0)
        item->sound_data.assign(list->at(0));
    fill_sound_list(*this, list);
    const sound_item_data_u* data = item ? item->sound_data.get() : nullptr;
    // If the default's sound has no entry, the selection is set to -1 instead of being left as it
    // was.
    if (!combo_select_data(1020, index_in_list(list, data)))
        editor_dialog_backend().select(window(), 1020, -1);
    // The fill runs with `filling` set: writing the shown, rounded distance
    // stores nothing back into the default.
    set_text(1000, item ? float_text(item->activation_distance) : std::string());
    editor_dialog_backend().set_check(window(), 1130,
                                      item && item->looped ? dialog_check_t::checked : dialog_check_t::unchecked);
}

void sound_item_defaults_dialog_t::on_select_end_ok(int control)
{
    // The default may go while the dialog is open, so it is cast and tested for life at every
    // event.
    auto* item = dynamic_cast<sound_item_u*>(default_item.get());
    if (control != 1020 || !item || !item->is_live())
        return;
    if (sound_item_data_u* data = chosen_in_list(*this, 1020, sound_list(editor_resource_server(*this))))
        item->sound_data.assign(data);
}

void sound_item_defaults_dialog_t::on_edit_change(int control)
{
    auto* item = dynamic_cast<sound_item_u*>(default_item.get());
    float value = 0.0f;
    if (control == 1000 && item && item->is_live() && get_float(1000, value))
        item->activation_distance = value;
}

void sound_item_defaults_dialog_t::on_check(int control)
{
    auto* item = dynamic_cast<sound_item_u*>(default_item.get());
    if (control == 1130 && item && item->is_live())
        item->looped = editor_dialog_backend().check_state(window(), 1130) == dialog_check_t::checked;
}

}  // namespace zarel
