/*
 * Stores, loads and copies the link to a stamp definition with its material, row and column. save
 * writes the definition's name token, while load chooses by map version between that form and an
 * older one holding a list index. Both forms end in the same link step, where a missing definition
 * leaves the stamp empty without failing the load.
 */
#include "gamesup/management/item/stamp_item.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/world/model_defs.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(stamp_item_u, "stamp_item")

namespace {

// Old maps name the definition by its place in the server's list; a place
// outside it is an empty link with its error line.
stamp_data_u* stamp_at(const map_read_context_t& context, uint32_t index)
{
    const core_resource_server_u* server = context.controller().resource_server.get();
    if (!server) {
        log_error("The stamp definition %u of the map is not defined (no definitions are loaded); it is left out.",
                  index);
        return nullptr;
    }
    return core_resource_server_u::definition_at(server->stamps, index, "stamp");
}

}  // namespace

void stamp_item_u::destroy_attributes()
{
    stamp.reset();
    destroy_unit_table(&descriptor, this);
    unit_base_t::destroy_attributes();
}

unit_base_t* stamp_item_u::clone() const
{
    auto* copy = static_cast<stamp_item_u*>(clone_unit_of_class(&descriptor, this));
    // The class lists no attributes, so its fields cross over through copy_from; a new field has
    // to be added there as well.
    if (copy)
        copy->copy_from(this);
    return copy;
}

bool stamp_item_u::save(file_t* file) const
{
    const stamp_data_u* definition = stamp.get();
    const uint64_t token =
        definition && !definition->is_nameless() ? definition->get_name_token().value & ~token_t::flag_bit : 0;
    // Signed values keep their bits in the unsigned words: column -2 is written as 0xFFFE and load
    // casts it back to -2.
    bool ok = file_write_u16(file, uint16_t(material));
    ok = file_write_u64(file, token) && ok;
    ok = file_write_u16(file, row) && ok;
    ok = file_write_u16(file, uint16_t(column)) && ok;
    return ok;
}

bool stamp_item_u::load(file_t* file, map_read_context_t& context)
{
    stamp_data_u* definition = nullptr;
    bool ok = true;
    if (context.version() >= 600) {
        uint16_t stored_material = 0;
        uint64_t token = 0;
        uint16_t stored_column = 0;
        ok = file_read_u16(file, stored_material) && ok;
        ok = file_read_u64(file, token) && ok;
        ok = file_read_u16(file, row) && ok;
        ok = file_read_u16(file, stored_column) && ok;
        // Leaving before the casts keeps material, column and the link unchanged when a read
        // fails.
        if (!ok)
            return false;
        material = int16_t(stored_material);
        column = int16_t(stored_column);
        definition = dynamic_cast<stamp_data_u*>(find_unit_by_prefixed_token(token_t{token}, stamp_data_prefix));
    } else {
        uint32_t fields[4];
        if (!file_read_u32_run(file, fields, 4))
            return false;
        // The old record holds material, list index, row and column in that order. Only the low 16
        // bits count for the three numbers, so 0xFFFFFFFF becomes material -1.
        material = int16_t(fields[0] & 0xFFFF);
        row = uint16_t(fields[2] & 0xFFFF);
        column = int16_t(fields[3] & 0xFFFF);
        definition = stamp_at(context, fields[1]);
    }
    // Emptied before the test, so loading over a used stamp cannot keep its former definition when
    // the new one is missing.
    stamp.reset();
    if (definition && definition->is_live())
        return context.link(stamp, definition);
    return true;
}

void stamp_item_u::copy_from(const stamp_item_u* other)
{
    // A null source or the stamp itself changes nothing. The definition is linked, not duplicated,
    // so both stamps refer to the same one.
    if (!other || other == this)
        return;
    stamp.assign(other->stamp.get());
    material = other->material;
    row = other->row;
    column = other->column;
}

}  // namespace zarel
