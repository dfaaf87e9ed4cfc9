/*
 * Edits the movers of the selection while the dialog is open: their model and look, view class,
 * speed, end delay, flags and number of nodes. A fill gathers the items, rebuilds the lists and
 * shows the values the movers share. Each handler then writes one control's value into all of
 * them, mostly through change, which also updates them. One table ties the check boxes to flags
 * for both showing and storing.
 */
#include <cstdint>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/dialog/mover_hinge_dialogs.h"
#include "gamesup/management/item/first_definition.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/world/model_defs.h"

namespace zarel {

namespace {

// The check boxes 1130-1134 and the mover flag each one shows.
constexpr struct {
    // The control number is both where fill shows the flag and what on_check searches for, so a
    // new box needs only a new row here.
    int control;
    uint32_t flag;
} flag_boxes[] = {
    {1130, MOVER_by_day}, {1131, MOVER_by_night}, {1132, MOVER_bounce}, {1133, MOVER_follow_direction},
    {1134, MOVER_curved},
};

const owner_array_t<mover_model_u>* mover_models(const core_resource_server_u* server)
{
    return server ? &server->mover_models : nullptr;
}

}  // namespace

mover_item_dialog_t::mover_item_dialog_t() : live_item_dialog_t(resource, &mover_item_u::descriptor) {}

void mover_item_dialog_t::fill()
{
    // Must precede the reads below, which go through the gathered items; it also undoes changes
    // the last pass left unconfirmed.
    gather_selection();
    dialog_backend_t& backend = editor_dialog_backend();
    const owner_array_t<mover_model_u>* models = mover_models(resource_server());
    backend.clear_entries(window(), 1020);
    // The item data is the index in mover_models even if a null slot is passed over, as
    // index_in_list and chosen_in_list expect.
    for (uint32_t i = 0; models && i < models->count(); ++i)
        if (const mover_model_u* model = models->at(i))
            combo_add(1020, model->mover_name.c_str(), i);
    // Looks are filled only for a shared model, so the list is emptied here; otherwise movers of
    // different models would leave the former looks on offer.
    backend.clear_entries(window(), 1022);
    fill_distance_combo(1021);

    mover_model_u* model = nullptr;
    const bool same_model = shared<mover_item_u>([](mover_item_u& m) { return m.definition.get(); }, model);
    show_selection(1020, same_model, index_in_list(models, model));
    if (same_model && model) {
        fill_looks(1022, model->model_desc.get());
        token_t look;
        if (shared<mover_item_u>([](mover_item_u& m) { return m.look; }, look))
            combo_select_token(1022, look);
    }
    uint32_t view_class = 0;
    show_selection(1021, common_view_class(view_class), view_class);
    float value = 0.0f;
    show_float(1000, shared<mover_item_u>([](mover_item_u& m) { return m.speed; }, value), value);
    show_float(1001, shared<mover_item_u>([](mover_item_u& m) { return m.delay_at_end; }, value), value);
    for (const auto& box : flag_boxes) {
        bool on = false;
        show_check(box.control, common_flags(box.flag, on), on);
    }
}

void mover_item_dialog_t::on_select_end_ok(int control)
{
    if (control == 1020) {
        mover_model_u* model = chosen_in_list(*this, 1020, mover_models(resource_server()));
        if (!model)
            return;
        fill_looks(1022, model->model_desc.get());
        const token_t look = first_look(model->model_desc.get());
        // Model and look are set in one edit, so that the update change makes after it never sees
        // the new model with the old look.
        change<mover_item_u>([&](mover_item_u& m) {
            m.definition.assign(model);
            m.look = look;
        });
        combo_select_data(1022, 0);
    } else if (control == 1021) {
        int64_t data = 0;
        if (combo_selected_data(1021, data) && data >= 0 && data <= int64_t(kdop_item_u::max_view_class))
            set_view_class(uint32_t(data));
    } else if (control == 1022) {
        token_t look;
        if (combo_selected_token(1022, look))
            change<mover_item_u>([&](mover_item_u& m) { m.look = look; });
    }
}

void mover_item_dialog_t::on_edit_change(int control)
{
    float value = 0.0f;
    if ((control != 1000 && control != 1001) || !get_float(control, value))
        return;
    // The conditional yields the field itself, not a copy, so the assignment writes speed for 1000
    // and delay_at_end for 1001.
    change<mover_item_u>([&](mover_item_u& m) { (control == 1000 ? m.speed : m.delay_at_end) = value; });
}

void mover_item_dialog_t::on_check(int control)
{
    for (const auto& box : flag_boxes)
        if (box.control == control)
            set_flags(box.flag, is_checked(control));
}

void mover_item_dialog_t::on_button(int control)
{
    // Nodes are added or removed in all movers first, and the updates follow in a pass of their
    // own.
    if (control == 1050)
        for_items<mover_item_u>([](mover_item_u& m) { m.append_node(); });
    else if (control == 1051)
        for_items<mover_item_u>([](mover_item_u& m) { m.remove_last_node(); });
    else
        return;
    for_items<mover_item_u>([](mover_item_u& m) { m.update(); });
}

}  // namespace zarel
