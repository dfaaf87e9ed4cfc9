/*
 * Keeps the placed-model units whose state goes beyond their attributes, and reads the files they
 * name. The attribute tables say what a unit file may set, while templates, shadow flags, stamp
 * grids and descriptor bytes are built or read separately and are cleared by hand. A prefab
 * descriptor passes through three states: set_file opens a cache entry, get_data swaps it for an
 * owned copy that has been checked, and drop_entry or a refusal leaves nothing. Stamps are read at
 * once in on_loaded instead.
 */
#include "gamesup/world/model_defs.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/world/prefab_desc_file.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/io_cache.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// The same four entries stand here in order of value and below in order of name. A new type has to
// go into both tables at its sorted place, and the entry count in the domain has to grow with
// them.
const unit_enum_entry_t prefab_types_by_value[] = {
    {prefab_normal, "normal"}, {prefab_crossroads, "crossroads"}, {prefab_roundabout, "roundabout"},
    {prefab_special, "special"}};
const unit_enum_entry_t prefab_types_by_name[] = {
    {prefab_crossroads, "crossroads"}, {prefab_normal, "normal"}, {prefab_roundabout, "roundabout"},
    {prefab_special, "special"}};
const unit_enum_domain_t prefab_type_domain = {1, 4, prefab_types_by_value, prefab_types_by_name};

}  // namespace

ZL_UNIT_ATTRIBUTES(model_def_u, "model_def",
    ZL_ATTR(model_desc),
    ZL_ATTR(distance_type),
    ZL_ATTR(place_decals),
    ZL_ATTR(shadow_size))

ZL_UNIT_ATTRIBUTES(prefab_desc_u, "prefab_desc")

ZL_UNIT_ATTRIBUTES(prefab_model_u, "prefab_model",
    ZL_ATTR(model_desc),
    ZL_ATTR(prefab_desc),
    ZL_ATTR(use_perlin),
    ZL_ATTR(tweak_detail_vegetation),
    ZL_ATTR(slow_time),
    ZL_ATTR(detail_veg_max_distance),
    ZL_ATTR(ui_draw_type),
    ZL_ATTR_ENUM(prefab_type, prefab_type_domain),
    ZL_ATTR(base_node_offset))

ZL_UNIT_ATTRIBUTES(animated_model_data_u, "animated_model_data",
    ZL_ATTR(name),
    ZL_ATTR(model),
    ZL_ATTR(collision),
    ZL_ATTR(animation),
    ZL_ATTR(trigger_distance_sq),
    ZL_ATTR(one_shot))

ZL_UNIT_ATTRIBUTES(mover_model_u, "mover_model",
    ZL_ATTR(mover_name),
    ZL_ATTR(model_desc),
    ZL_ATTR(model_coll),
    ZL_ATTR(model_anim),
    ZL_ATTR(sound_path),
    ZL_ATTR(sound_min_dist),
    ZL_ATTR(sound_max_dist),
    ZL_ATTR(active_dist))

ZL_UNIT_ATTRIBUTES(hinge_model_u, "hinge_model",
    ZL_ATTR(name),
    ZL_ATTR(model_desc),
    ZL_ATTR(model_coll),
    ZL_ATTR(distance_type))

ZL_UNIT_ATTRIBUTES(stamp_data_u, "stamp_data",
    ZL_ATTR(stamp_name),
    ZL_ATTR(stamp_path))

ZL_UNIT_ATTRIBUTES(sound_item_data_u, "sound_item_data",
    ZL_ATTR(name),
    ZL_ATTR(sound_path),
    ZL_ATTR(sound_is_3d),
    ZL_ATTR(min_dist),
    ZL_ATTR(max_dist))

void model_def_u::destroy_attributes()
{
    // The templates are not in the attribute table, so destroy_unit_table does not reach them. The
    // base class comes last, once this class's own members are gone.
    templates.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* model_def_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool model_def_u::on_loaded()
{
    // A component that is not a number counts as a size.
    has_shadow = !(shadow_size.x == 0.0f) || !(shadow_size.y == 0.0f) || !(shadow_size.z == 0.0f);
    return true;
}

prefab_desc_u::~prefab_desc_u() { drop_entry(); }

// Also runs when no entry is held, for example on a first set_file, so io_cache_release must
// accept null. Clearing the pointer keeps a second call from releasing the same entry twice.
void prefab_desc_u::drop_entry()
{
    io_cache_release(entry_);
    entry_ = nullptr;
}

void prefab_desc_u::destroy_attributes()
{
    drop_entry();
    size_ = 0;
    unit_resource_data_u::destroy_attributes();
}

unit_base_t* prefab_desc_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool prefab_desc_u::set_file(const char* file_name)
{
    // Both the pending read and the copy of an earlier file go first. With the old data_ left in
    // place, get_data would go on answering the earlier file's bytes under the new name.
    drop_entry();
    free_data();
    size_ = 0;
    file_.assign_cstr(file_name ? file_name : "");
    entry_ = file_name ? io_cache_open(file_name) : nullptr;
    return entry_ != nullptr;
}

bool prefab_desc_u::is_ready() { return data_ != nullptr || io_cache_is_ready(entry_); }

const uint8_t* prefab_desc_u::get_data()
{
    // After the first success the same pointer is answered each time. After a failure both
    // pointers are null, so later calls answer null without another try until set_file names a
    // file again.
    if (data_ || !entry_)
        return data_;
    const uint8_t* bytes = io_cache_collect(entry_);
    if (bytes) {
        // The cache's buffers go back to its pool: the prefab keeps its own copy.
        const uint32_t size = entry_->size;
        // An empty file still gets one byte, so data_ is not null and the check below can refuse
        // and log it as shorter than its header.
        data_ = new (std::nothrow) uint8_t[size ? size : 1];
        if (data_) {
            if (size)
                std::memcpy(data_, bytes, size);
            size_ = size;
        }
    }
    // Must follow the copy, because both the bytes and the size are read through the entry. It
    // also runs when the read or the allocation failed.
    drop_entry();
    // Checked once, here: whoever reads the bytes may trust every count and
    // index in them.
    std::string error;
    if (data_ && !prefab_file::check(data_, size_, error)) {
        log_error("[world] The prefab descriptor '%s' is refused: %s.", file_.c_str(), error.c_str());
        free_data();
        size_ = 0;
    }
    return data_;
}

uint64_t prefab_model_u::detail_veg_max_distance_squared() const
{
    // nil needs its own case: squared like a distance it would come out below UINT64_MAX. Other
    // values are widened before the multiplication, so 70,000 gives 4,900,000,000 where 32 bits
    // would wrap.
    if (detail_veg_max_distance == nil)
        return nil_squared;
    return uint64_t(detail_veg_max_distance) * detail_veg_max_distance;
}

void prefab_model_u::destroy_attributes()
{
    templates.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* prefab_model_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void read_stamp_file(file_t& file, uint32_t& a, uint32_t& b, array_t<uint32_t>& values)
{
    // The outputs are reset first, so each early return leaves an empty stamp instead of the
    // caller's old values. The sizes are stored only once the array has its room.
    a = 0;
    b = 0;
    values.clear();
    uint8_t sizes[2];
    if (!file.read(sizes, 2))
        return;
    if (!values.set_count(uint32_t(sizes[0]) * sizes[1]))
        return;
    a = sizes[0];
    b = sizes[1];
    // At most 255 x 255 values, read in one go; a short file leaves zeros
    // for the values it lacks.
    const uint64_t size = file.get_size();
    // The test keeps the subtraction from wrapping below zero. For a 3 x 4 stamp in a file of 10
    // bytes, 8 bytes are left for 12 values, so 8 are read and the last 4 stay 0.
    const uint64_t left = size > file.get_position() ? size - file.get_position() : 0;
    const uint32_t count = values.count();
    std::vector<uint8_t> bytes(count, 0);
    const uint32_t present = left < count ? uint32_t(left) : count;
    // A failed read may have filled part of the buffer, so the whole of it goes back to zero.
    if (present && !file.read(bytes.data(), present))
        std::fill(bytes.begin(), bytes.end(), 0);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = bytes[i];
}

void stamp_data_u::destroy_attributes()
{
    values.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* stamp_data_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool stamp_data_u::on_loaded()
{
    // Reset here as well as in read_stamp_file, because a file that does not open never gets that
    // far and must still leave an empty stamp.
    size_a = 0;
    size_b = 0;
    values.clear();
    std::unique_ptr<file_t> file = fs_open_read(stamp_path.c_str());
    if (file)
        read_stamp_file(*file, size_a, size_b, values);
    return true;
}

}  // namespace zarel
