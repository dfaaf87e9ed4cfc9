// A list of owned item records (a road's or a prefab's signs, a road's
// stamps) as the map stores it: the count of its items, then each item's
// own record. Empty slots are not written.
#pragma once

#include <cstdint>

#include "gamesup/management/map_record_context.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

// Every write is tried even after one fails, as the owner's other fields are.
template <typename T>
bool save_owned_records(file_t* file, const owner_array_t<T>& records)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < records.count(); ++i)
        count += records.at(i) ? 1 : 0;
    bool ok = file_write_u32(file, count);
    for (uint32_t i = 0; i < records.count(); ++i)
        if (const T* record = records.at(i))
            ok = record->save(file) && ok;
    return ok;
}

// The list emptied, then refilled with items made by make() and loaded one
// by one. The count comes from the file: each record read takes its bytes and
// the first that cannot be read (or made) ends the list with false, so the
// work stays within the file's size.
template <typename T, typename Make>
bool load_owned_records(file_t* file, map_read_context_t& context, owner_array_t<T>& records, Make make)
{
    records.clear();
    uint32_t count = 0;
    if (!context.read_u32(file, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        owner_ptr_ret_t<T> record = make();
        if (!record.get() || !record.get()->load(file, context))
            return false;
        const uint32_t n = records.count();
        if (!records.set_count(n + 1))
            return false;
        records[n].adopt(record);
    }
    return true;
}

}  // namespace zarel
