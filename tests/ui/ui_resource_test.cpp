#include "ui/ui_resource_test.h"

#include <cstdio>
#include <map>
#include <new>
#include <vector>

#include "render/canvas.h"
#include "render/font.h"
#include "render/material.h"
#include "render/texture_object.h"
#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "system/resource_item.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel::test {
namespace {

// Texture sizes of the fixture's materials, by name.
std::map<std::string, std::pair<uint32_t, uint32_t>> ui_material_sizes;

// A material with a texture object of the table's size and nothing else.
class ui_test_material_u : public resource_unit_u {
    ZL_UNIT_CLASS(ui_test_material_u, resource_unit_u)

    void bind_item(c_item_t* bound) override
    {
        resource_unit_u::bind_item(bound);
        bound->content_class = material_content_class;
    }
    bool load() override
    {
        if (!item || !fs_open_read(item->name().c_str()))
            return false;
        void* block = item->alloc_data(uint32_t(sizeof(material_t)));
        if (!block)
            return false;
        auto* material = new (block) material_t;
        const auto size = ui_material_sizes.find(item->name().c_str());
        if (size != ui_material_sizes.end()) {
            texobj_data_t record;
            record.header.map_type = tobj_map_2d;
            record.width = size->second.first;
            record.height = size->second.second;
            record.depth = 1;
            if (c_item_t* texture = texobj_create("", record)) {
                material->textures[0].assign(texture);
                texture->release_reference();
            }
        }
        item->unlock_data();
        return true;
    }
    void unload() override
    {
        if (item && item->data && item->has_flag(item_memory_valid))
            static_cast<material_t*>(item->data)->~material_t();
        resource_unit_u::unload();
    }
};

ZL_UNIT_ATTRIBUTES(ui_test_material_u, "test::ui_material")

std::string fixed_width_font_text()
{
    std::string text = "VERT_SPAN : 10\nLINE_SPACING : 2\nIMAGE : /font/t.mat\n";
    text += "$32,32,0,4,10,0,0,5\n";
    for (int code = 33; code < 127; ++code)
        text += "$" + std::to_string(code) + "," + std::to_string(code) + ",0,8,10,1,0,10\n";
    return text;
}

}  // namespace

void ui_resource_test::SetUp()
{
    ui_tree_test::SetUp();
    ui_material_sizes.clear();
    fs_startup();
    write("/system/font/default.font", default_font_text());
    write("/font/t.mat", "");
    root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
    fs_set_root_device(root_.get());
    server_ = std::make_unique<memory_server_t>(4u << 20);
    material_loader_ = std::make_unique<extension_loader_t>(".mat", &ui_test_material_u::descriptor);
    font_loader_ = std::make_unique<extension_loader_t>(".font", &font_u::descriptor);
    server_->manager().register_loader(material_loader_.get());
    server_->manager().register_loader(font_loader_.get());
    canvas_state = canvas_state_t{};
    canvas_colour = 0xFFFFFFFFu;
    text_translation_flag = 0;
    canvas_init();
}

std::string ui_resource_test::default_font_text() const { return fixed_width_font_text(); }

void ui_resource_test::TearDown()
{
    text_translation_flag = 0;
    window_.reset();
    canvas_shutdown();
    server_->manager().flush(nullptr);
    server_->manager().unregister_loader(font_loader_.get());
    server_->manager().unregister_loader(material_loader_.get());
    server_.reset();
    fs_set_root_device(nullptr);
    root_.reset();
    fs_shutdown();
    ui_tree_test::TearDown();
}

void ui_resource_test::write(const std::string& name, const std::string& text) const
{
    folder_.put(name.substr(name.starts_with('/') ? 1 : 0), text);
}

void ui_resource_test::put_material(const std::string& name, uint32_t w, uint32_t h)
{
    write(name, "");
    ui_material_sizes[name] = {w, h};
}

std::string ui_resource_test::visible_lines(zml_buffer_t& items)
{
    std::map<float, std::string, std::greater<float>> lines;
    items.rewind();
    while (const zml_item_t* item = items.next_item()) {
        if ((item->flags() & zml_item_hidden) || item->material_index() < 0)
            continue;
        lines[item->rect().bottom] += (item->flags() & zml_item_white_space) ? ' ' : char(item->tex().s0);
    }
    items.rewind();
    std::string out;
    for (const auto& [bottom, text] : lines) {
        char head[32];
        std::snprintf(head, sizeof head, "%g:", double(bottom));
        out += (out.empty() ? "" : "|") + std::string(head) + text;
    }
    return out;
}

}  // namespace zarel::test
