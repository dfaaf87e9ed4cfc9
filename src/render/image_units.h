// The image classes: each decodes its file into the item's image record and
// never fails; a file that cannot be read or decoded becomes the magenta
// fallback image.
#pragma once

#include "render/resource_unit.h"

namespace zarel {

class dds_u : public loader_texture_u {
    ZL_UNIT_CLASS(dds_u, loader_texture_u)

    bool load() override;
};

class png_u : public loader_texture_u {
    ZL_UNIT_CLASS(png_u, loader_texture_u)

    bool load() override;
};

class targa_u : public loader_texture_u {
    ZL_UNIT_CLASS(targa_u, loader_texture_u)

    bool load() override;
    int32_t reload() override;
};

}  // namespace zarel
