// The segment data files the map build writes, one per item with pieces.
// Nothing reads them back.
#include <cstdio>

#include "gamesup/segment/segment.h"
#include "system/log.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

bool segment_t::write_data_file(const char* map_name, uint32_t item_index) const
{
    if (pieces.count() == 0)
        return false;
    char path[512];
    const int length = std::snprintf(path, sizeof(path), "/map/%s/%u.sbd", map_name ? map_name : "", item_index);
    if (length < 0 || size_t(length) >= sizeof(path)) {
        log_error("[segment] The map name %s makes too long a data file path.", map_name ? map_name : "");
        return false;
    }
    // fs_open_create logs its own line when the file cannot be made.
    std::unique_ptr<file_t> file = fs_open_create(path);
    if (!file)
        return false;
    const uint8_t bytes[4] = {uint8_t(kind), uint8_t(kind >> 8), uint8_t(kind >> 16), uint8_t(kind >> 24)};
    if (!file->write(bytes, sizeof(bytes))) {
        log_error("[segment] Unable to write the segment data file %s.", path);
        return false;
    }
    return true;
}

}  // namespace zarel
