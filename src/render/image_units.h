// The image classes: each decodes its file into the item's image record and
// never fails; a file that cannot be read or decoded becomes the magenta
// fallback image.
#pragma once

#include "render/resource_unit.h"
#include "system/resource_loader_set.h"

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

// The ".dds", ".png" and ".tga" loaders, registered with the manager for as
// long as the set lives: the render core holds them from its start, and
// whatever reads images without it (tests, tools) makes its own.
class image_loaders_t : public extension_loader_set_t {
public:
    explicit image_loaders_t(memory_manager_t* manager);
};

}  // namespace zarel
