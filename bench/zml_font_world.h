// A folder of real fonts, materials, an effect and a glyph sheet, served by a
// memory server with the canvas made, for the benchmarks that lay mark-up out
// and compile it as the game does: every glyph finds its font and every
// batch its material, so each batch gets its prototype.
//
// "/system/font/default.font" (materials "/font/a0.mat", "/font/a1.mat") and
// "/font/b.font" ("/font/b0.mat", "/font/b1.mat") hold every printable glyph,
// 8 x 10 pixels advancing by 9; "/font/bench.font" holds only 'A'. The
// materials "/font/f0.mat", "/font/f1.mat", "/font/icon.mat",
// "/ui/icon0.mat", "/ui/icon1.mat" and the default UI material draw the same
// sheet.
#pragma once

#include <memory>
#include <string>

#include "system/message_handler.h"
#include "system/resource_loader.h"

namespace zarel {
class image_loaders_t;
class memory_server_t;
class native_device_t;
}  // namespace zarel

namespace zarel::bench {

// The first warning or error logged: a run that took a fallback path (a
// missing font, material or effect) times the wrong thing.
struct first_problem_t : message_handler_t {
    void receive(const std::string& text, int level) override;
    std::string taken();
    std::string message;
};

class zml_font_world_t {
public:
    zml_font_world_t();
    ~zml_font_world_t();
    zml_font_world_t(const zml_font_world_t&) = delete;
    zml_font_world_t& operator=(const zml_font_world_t&) = delete;

    first_problem_t problems;

    // A further file of the benchmark's own; material text as the sheet's
    // comes from sheet_material_text().
    void add(const std::string& name, const std::string& text) { put(name, text); }
    static std::string sheet_material_text();

private:
    void put(const std::string& name, const std::string& text);

    std::string folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<image_loaders_t> images_;
    extension_loader_t tobj_loader_;
    extension_loader_t rfx_loader_;
    extension_loader_t mat_loader_;
    extension_loader_t font_loader_;
};

}  // namespace zarel::bench
