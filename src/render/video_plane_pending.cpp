// Stand-in for the plane textures of the video texture until the texture
// objects are in the tree: the image item itself serves as the texture, so
// the video's planes, locks and changed-pixel flags work end to end. To be
// replaced by a texture object made with texobj_create (map type 2, format
// luminance 8, linear filters, no mips, repeat addressing, sampled usage)
// whose first image is the item.
#include "render/dynamic_texture.h"

namespace zarel {

c_item_t* video_texture_t::create_plane_texture(c_item_t* image, uint32_t width, uint32_t height)
{
    if (!image)
        return nullptr;
    image->add_reference();
    return image;
}

c_item_t* video_texture_t::plane_texture_image(c_item_t* texture)
{
    return texture;
}

}  // namespace zarel
