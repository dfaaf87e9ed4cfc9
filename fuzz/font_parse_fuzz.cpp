// Parses arbitrary bytes as a .font text and reads every glyph's kerning
// back. No memory manager runs, so image lines are logged and skipped; the
// scan and the grammar are the subject. The scan is linear, so the input's
// size is the only cap the work needs.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "render/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zarel::fuzz::quiet_handler_t quiet;
    if (size > 256 * 1024)
        return 0;
    zarel::font_t font;
    zarel::font_parse_text(font, reinterpret_cast<const char*>(data), size, "/fuzz/fuzz.font");
    // Every pair's pointers must stay inside the table.
    int32_t sum = int32_t(font.vertical_span) + font.line_spacing;
    for (int first = 0; first < 256; ++first) {
        const zarel::font_glyph_t& glyph = font.glyphs[first];
        sum += glyph.width + glyph.advance;
        if (glyph.first_kern)
            for (int second = 0; second < 256; second += 17)
                sum += font.kerning(uint8_t(first), uint8_t(second));
    }
    volatile int32_t sink = sum;
    (void)sink;
    return 0;
}
