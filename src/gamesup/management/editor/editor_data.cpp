/*
 * Loads the editor's settings from a unit file and repairs them before anyone sees them. Single
 * numbers that are not finite fall back to a default, while the parallel background lists are cut
 * to their leading run of usable entries. If the file yields no settings, a default unit is
 * returned instead.
 */
#include "gamesup/management/editor/editor_data.h"

#include <algorithm>
#include <cmath>

#include "system/log.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(editor_data_u, "editor_data", ZL_ATTR(free_camera_uplift), ZL_ATTR(sub_mode_names),
                   ZL_ATTR(autosave_default_name), ZL_ATTR(autosave_ext), ZL_ATTR(autosave_interval),
                   ZL_ATTR(startpos_model), ZL_ATTR(startpos_rotate_speed), ZL_ATTR(road_length_warning),
                   ZL_ATTR(stamp_count_warning), ZL_ATTR(bcg_map_name), ZL_ATTR(bcg_material), ZL_ATTR(bcg_size_x),
                   ZL_ATTR(bcg_size_y), ZL_ATTR(bcg_offset_x), ZL_ATTR(bcg_offset_y))

namespace {

// Replaces NaN and both infinities only; a finite value stays as it is, even when negative or
// zero.
void keep_finite(float& value, float fallback, const char* key, const char* file)
{
    if (std::isfinite(value))
        return;
    log_error("[editor] '%s' of '%s' is not a number; %g is used.", key, file, double(fallback));
    value = fallback;
}

// The background entries that are whole: every parallel array holds one,
// its numbers are finite and its size is above 0. The list ends before the
// first entry that is not.
void keep_whole_backgrounds(editor_data_u& data, const char* file)
{
    const uint32_t counts[] = {data.bcg_map_name.count(), data.bcg_material.count(), data.bcg_size_x.count(),
                               data.bcg_size_y.count(),   data.bcg_offset_x.count(), data.bcg_offset_y.count()};
    // The shortest and the longest list differ exactly when the six are not of equal length. With
    // counts 3, 3, 2, 3, 3, 3 the message appears and 2 entries remain, which also keeps the
    // indexing below inside every list.
    const uint32_t longest = *std::max_element(std::begin(counts), std::end(counts));
    uint32_t whole = *std::min_element(std::begin(counts), std::end(counts));
    if (whole != longest)
        log_error("[editor] The background lists of '%s' differ in length; %u entries are used.", file, whole);
    for (uint32_t i = 0; i < whole; ++i) {
        const float values[] = {data.bcg_size_x[i], data.bcg_size_y[i], data.bcg_offset_x[i], data.bcg_offset_y[i]};
        const bool finite = std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
        if (!finite || !(data.bcg_size_x[i] > 0.0f) || !(data.bcg_size_y[i] > 0.0f)) {
            log_error("[editor] Background %u of '%s' has a size or centre that is no use; %u entries are used.", i,
                      file, i);
            // Everything from the bad entry on is dropped, later good ones included: if entry 1 of
            // 3 has a zero width, only entry 0 is kept. Taking out just the bad one would shift
            // the indices of those behind it.
            whole = i;
            break;
        }
    }
    // All six lists are cut to the same count, so one index is valid in each of them.
    data.bcg_map_name.set_count(whole);
    data.bcg_material.set_count(whole);
    data.bcg_size_x.set_count(whole);
    data.bcg_size_y.set_count(whole);
    data.bcg_offset_x.set_count(whole);
    data.bcg_offset_y.set_count(whole);
}

}  // namespace

owner_ptr_ret_t<editor_data_u> editor_data_u::load(const char* file)
{
    owner_ptr_ret_t<editor_data_u> read = load_unit_tree<editor_data_u>(file);
    // The data is corrected in place through this pointer while read keeps ownership, and then
    // handed to the caller. The fallback numbers apply only to a file that loaded; otherwise the
    // values come from the default unit.
    if (editor_data_u* data = read.get()) {
        keep_finite(data->free_camera_uplift, 1.0f, "free_camera_uplift", file);
        keep_finite(data->startpos_rotate_speed, 1.0f, "startpos_rotate_speed", file);
        keep_finite(data->road_length_warning, 300.0f, "road_length_warning", file);
        keep_whole_backgrounds(*data, file);
        return read;
    }
    log_warning("[editor] No editor data in '%s'; the editor runs on the defaults.", file);
    return create_default_unit<editor_data_u>();
}

}  // namespace zarel
