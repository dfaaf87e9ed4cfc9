// A UI tree (ui_test_tree.h) with the resources a laid-out widget reads:
// the canvas, a memory server over a temporary folder, fonts, and materials
// reduced to what the UI asks of them (a texture of a size from the
// fixture's table; a material not in the table has no texture). The default
// font is fixed-width: every printable glyph is 8 x 10 pixels, one pixel
// right of the pen, advancing by 10; the blank is 4 x 10 and advances by 5; a glyph's
// texture x is its own character code, so a laid-out item names it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "support/temp_folder.h"
#include "system/memory_server.h"
#include "system/resource_loader.h"
#include "ufs/native_device.h"
#include "ui/ui_test_tree.h"

namespace zarel {
class zml_buffer_t;
}

namespace zarel::test {

class ui_resource_test : public ui_tree_test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The text of "/system/font/default.font"; a fixture may lay out in
    // another fixed-width font.
    virtual std::string default_font_text() const;

    // Writes a file of the temporary folder ("/a/b.mat").
    void write(const std::string& name, const std::string& text) const;
    // A material file whose texture is w x h pixels.
    void put_material(const std::string& name, uint32_t w, uint32_t h);

    // The visible glyphs of the items as text, a line per distinct bottom
    // edge, top line first: "bottom:text" lines joined by '|'.
    static std::string visible_lines(zml_buffer_t& items);

    temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<resource_loader_t> material_loader_;
    std::unique_ptr<resource_loader_t> font_loader_;
};

}  // namespace zarel::test
