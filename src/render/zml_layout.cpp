#include "render/zml_layout.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/canvas.h"
#include "render/font.h"
#include "render/material.h"
#include "render/ui_screen.h"
#include "render/zml_buffer.h"
#include "system/console.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "zlcore/math/color.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarel {

constinit zml_state_t zml_state;
uint8_t text_translation_flag = 0;

namespace {

constexpr float far_away = 3.37e38f;

// The UI's localiser while it exists.
zml_localize_t localize_text = nullptr;
constexpr int32_t material_content_class = 6;

// Resource modes of the memory manager: loaded with a failed load tolerated,
// and loaded or nothing.
constexpr uint32_t fetch_tolerant = 2;
constexpr uint32_t fetch_loaded = 3;

c_item_t* fetch(const char* name, uint32_t mode)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager || !name || !*name)
        return nullptr;
    resource_request_t request;
    request.mode = mode;
    request.name = name;
    return manager->get_resource(request);
}

bool is_font(const c_item_t* item) { return item && item->content_class == int32_t(font_content_class); }

// Material index 0 always stands: drawing falls back to it. Another must
// name one of the font's materials, or one of its slots while the font
// cannot be had (its characters are skipped then anyway).
bool font_has_material(const char* font_name, long index)
{
    if (index == 0)
        return true;
    if (index < 0 || index >= long(font_material_slots))
        return false;
    c_item_t* item = fetch(font_name, fetch_loaded);
    const font_t* font = is_font(item) ? static_cast<const font_t*>(item->lock_data()) : nullptr;
    if (!font)
        return true;
    const bool named = uint32_t(index) < font->material_count;
    item->unlock_data();
    return named;
}

bool is_glyph(const zml_item_t* item) { return item->material_index() >= 0; }
bool is_hidden(const zml_item_t* item) { return item->flags() & zml_item_hidden; }
bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

void copy_name(char (&out)[64], std::string_view name)
{
    const size_t n = name.size() < 63 ? name.size() : 63;
    std::memcpy(out, name.data(), n);
    out[n] = 0;
}

float ipx() { return canvas_state.units_per_pixel_x; }
float ipy() { return canvas_state.units_per_pixel_y; }
float sx() { return canvas_state.pixels_per_unit_x; }
float sy() { return canvas_state.pixels_per_unit_y; }
float round_x(float x) { return std::floor(x * sx() + 0.5f); }
float round_y(float y) { return std::floor(y * sy() + 0.5f); }
// Snapped unless the layout works in reference pixels.
float grid_x(float x) { return canvas_state.pixel_mode ? x : round_x(x) * ipx(); }
float grid_y(float y) { return canvas_state.pixel_mode ? y : round_y(y) * ipy(); }

zml_item_t* item_at(uint8_t* at) { return reinterpret_cast<zml_item_t*>(at); }

// The first of the last `count` items before the last `skip` ones; the walk
// never passes the storage's start, so a count larger than the buffer holds
// is cut to what is there.
uint8_t* line_start(zml_buffer_t& buffer, uint32_t& count, uint32_t skip)
{
    uint8_t* at = buffer.end;
    for (uint32_t i = 0; i < skip && at && at > buffer.storage; ++i)
        at -= uint32_t(at[-1]) + 1;
    uint32_t found = 0;
    while (found < count && at && at > buffer.storage) {
        at -= uint32_t(at[-1]) + 1;
        ++found;
    }
    count = found;
    return at;
}

template <typename F>
void for_line_items(zml_buffer_t& buffer, uint32_t count, uint32_t skip, F&& visit)
{
    uint8_t* at = line_start(buffer, count, skip);
    for (uint32_t i = 0; i < count; ++i) {
        zml_item_t* item = item_at(at);
        at += item->size();
        visit(item);
    }
}

float lowest_bottom(zml_buffer_t& buffer, uint32_t count, uint32_t skip)
{
    float low = far_away;
    for_line_items(buffer, count, skip, [&](zml_item_t* item) {
        if (item->rect().bottom < low)
            low = item->rect().bottom;
    });
    return low;
}

void move_item(zml_item_t* item, float dx, float dy, bool with_cell)
{
    rect_t r = item->rect();
    r.offset(dx, dy);
    item->set_rect(r);
    if (with_cell) {
        rect_t c = item->cell();
        c.offset(dx, dy);
        item->set_cell(c);
    }
}

void align_line(zml_buffer_t& buffer, uint32_t skip)
{
    zml_align_state_t& a = zml_state.align;
    // A left-aligned line moves nowhere, but it still ends here: counting
    // on into the next line would let wrapping push a line's only word off
    // it as if other words stood before it.
    if (a.line_item_count == 0 || (a.horizontal & 3) == zml_align_left) {
        a.line_item_count = 0;
        return;
    }
    float lo = far_away;
    float hi = -far_away;
    for_line_items(buffer, a.line_item_count, skip, [&](zml_item_t* item) {
        if (is_hidden(item))
            return;
        lo = std::fmin(lo, item->rect().left);
        hi = std::fmax(hi, item->rect().right);
    });
    float dx = 0.0f;
    if (lo <= hi) {
        const float right = (a.horizontal & zml_align_right_edge) ? a.right_edge : canvas_state.area.right;
        const float left = a.left_edge;
        const float bias = a.round_up ? 0.5f : 0.0f;
        if ((a.horizontal & 3) == zml_align_center)
            dx = canvas_snap_x(bias + (right + left - lo - hi) / 2.0f);
        else if ((a.horizontal & 3) == zml_align_right)
            dx = canvas_snap_x(bias + right - hi);
        for_line_items(buffer, a.line_item_count, skip, [&](zml_item_t* item) {
            if (!is_hidden(item))
                move_item(item, dx, 0.0f, is_glyph(item));
        });
    }
    a.line_item_count = 0;
    zml_state.pen_x += dx;
}

uint32_t letter_colour(uint8_t letter)
{
    switch (letter) {
    case 'b': return 0xFFFF6464u;
    case 'c': return 0xFFFFFF00u;
    case 'g': return 0xFF00FF00u;
    case 'm': return 0xFFFF00FFu;
    case 'r': return 0xFF0000FFu;
    case 'w': return 0xFFFFFFFFu;
    case 'y': return 0xFF00FFFFu;
    default: return 0xFF000000u;
    }
}

// The names compared are literals: their length is known without a walk,
// and most words differ from them in length already.
// Inlined: a tag's name or key meets a dozen of them, and the length test
// alone turns most away.
template <size_t N>
[[gnu::always_inline]] inline bool iequals(std::string_view a, const char (&b)[N])
{
    if (a.size() != N - 1)
        return false;
    // The names are lower-case ASCII and mostly written so: one comparison
    // of the whole name first, then letter by letter, where a letter that
    // differs can only be its capital.
    if (std::memcmp(a.data(), b, N - 1) == 0)
        return true;
    for (size_t i = 0; i < N - 1; ++i) {
        const char x = a[i];
        const char y = b[i];
        if (x != y && !(y >= 'a' && y <= 'z' && char(x | 0x20) == y))
            return false;
    }
    return true;
}

std::string str(std::string_view v) { return std::string(v); }

// A number's text terminated for the C parsers; the short texts the mark-up
// holds stay on the stack.
class number_text_t {
public:
    explicit number_text_t(std::string_view v)
    {
        if (v.size() < sizeof short_) {
            std::memcpy(short_, v.data(), v.size());
            short_[v.size()] = 0;
        } else {
            long_.assign(v);
        }
    }
    const char* c_str() const { return long_.empty() ? short_ : long_.c_str(); }

private:
    char short_[48];
    std::string long_;
};

// The mark-up's numbers come from any text (mods, translations): each is made
// finite and held to what its use can take before it is added or converted.
// Positions and sizes in canvas units stay far beyond any screen yet far
// below where sums of them overflow a float or an integer.
constexpr float max_coordinate = 1.0e6f;
constexpr float max_scale = 1.0e3f;
constexpr long max_image_size = 1000000;

float held(float v, float limit) { return std::isnan(v) ? 0.0f : std::clamp(v, -limit, limit); }
// Whole numbers of up to seven digits, most of the mark-up's numbers, are
// exact in a float: read without the C parser, they come out as it reads them.
inline bool small_whole_number(std::string_view v, float& out)
{
    const bool negative = !v.empty() && v[0] == '-';
    const std::string_view digits = v.substr(negative || (!v.empty() && v[0] == '+') ? 1 : 0);
    if (digits.empty() || digits.size() > 7)
        return false;
    int32_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    out = negative ? -float(n) : float(n);
    return true;
}

// The C parsers, out of line: the mark-up's numbers rarely need them.
[[gnu::noinline]] float parsed_float(std::string_view v) { return std::strtof(number_text_t(v).c_str(), nullptr); }
[[gnu::noinline]] long parsed_long(std::string_view v) { return std::strtol(number_text_t(v).c_str(), nullptr, 0); }

inline float to_float(std::string_view v, float limit)
{
    float whole = 0.0f;
    if (small_whole_number(v, whole))
        return held(whole, limit);
    return held(parsed_float(v), limit);
}
// Decimal, "0x" hexadecimal or leading-0 octal; out-of-range texts saturate
// before they are held.
inline long to_long(std::string_view v, long low, long high)
{
    // A leading 0 makes the rest octal: only "0" itself is read directly.
    const size_t sign = !v.empty() && (v[0] == '-' || v[0] == '+') ? 1 : 0;
    float whole = 0.0f;
    if ((v.size() == sign + 1 || (v.size() > sign && v[sign] != '0')) && small_whole_number(v, whole))
        return std::clamp(long(whole), low, high);
    return std::clamp(parsed_long(v), low, high);
}
uint32_t to_colour(std::string_view v)
{
    // Up to eight hex digits, the usual colour, read directly; a text that
    // starts with no digit, blank or sign holds no number.
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    if (!v.empty() && !(v.size() > 1 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))) {
        uint32_t n = 0;
        size_t i = 0;
        for (; i < v.size() && i < 9 && digit(v[i]) >= 0; ++i)
            n = n * 16 + uint32_t(digit(v[i]));
        if (i > 0 && i <= 8)
            return n;
        if (i == 0 && v[0] != '+' && v[0] != '-' && !std::isspace(static_cast<unsigned char>(v[0])))
            return 0;
    }
    return uint32_t(std::min<unsigned long>(std::strtoul(number_text_t(v).c_str(), nullptr, 16), 0xFFFFFFFFul));
}

// 0 for a letter of a tag's word, 1 for a blank, 2 for a quote or an escape,
// 3 for the "=" between a key and its value: one look-up a letter rather
// than five comparisons.
struct tag_letter_classes_t {
    uint8_t of[256] = {};
    constexpr tag_letter_classes_t()
    {
        of[uint8_t(' ')] = of[uint8_t('\t')] = 1;
        of[uint8_t('"')] = of[uint8_t('\'')] = of[uint8_t('\\')] = 2;
        of[uint8_t('=')] = 3;
    }
};
constexpr tag_letter_classes_t tag_letters{};

#if defined(__SSE2__)
// The sixteen letters at `at` as bit masks, bit i for letter i: blanks,
// quotes and escapes, and "=".
struct tag_letter_marks_t {
    uint32_t blanks;
    uint32_t stops;
    uint32_t equals;
};

tag_letter_marks_t mark_tag_letters(const uint8_t* at)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    return {uint32_t(_mm_movemask_epi8(_mm_or_si128(is(' '), is('\t')))),
            uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(is('"'), is('\'')), is('\\')))),
            uint32_t(_mm_movemask_epi8(is('=')))};
}
#endif

// A tag's words as views into the mark-up. A tag without quotes or escapes
// splits at its blanks in place, as the console's tokenizer would split it;
// any other goes through that tokenizer.
class tag_words_t {
public:
    // `readable` bytes past the body's end belong to the same text and may
    // be read, though they are no part of the tag.
    tag_words_t(std::string_view body, size_t readable)
    {
        if (body.size() + 1 < tokenized_string_t::text_size && split_plain(body, readable))
            return;
        count_ = 0;
        quoted_ = std::make_unique<tokenized_string_t>();
        tokenize_string(body.data(), *quoted_, ' ', int32_t(body.size()), false);
        for (uint32_t i = 0; i < quoted_->count && i < max_words; ++i) {
            const char* const word = quoted_->words[i];
            const uint32_t length = uint32_t(std::strlen(word));
            uint32_t key = 0;
            while (key < length && word[key] != '=')
                ++key;
            uint32_t value_end = key < length ? key + 1 : length;
            while (value_end < length && word[value_end] != '=')
                ++value_end;
            keep(word, length, key, value_end);
        }
    }

    uint32_t count() const { return count_; }
    std::string_view word(uint32_t i) const { return std::string_view(begin_[i], length_[i]); }
    // A word "key=value" has a value; a further "=" ends the value.
    bool has_value(uint32_t i) const { return key_length_[i] < length_[i]; }
    std::string_view key(uint32_t i) const { return std::string_view(begin_[i], key_length_[i]); }
    std::string_view value(uint32_t i) const
    {
        return std::string_view(begin_[i] + key_length_[i] + 1, value_end_[i] - key_length_[i] - 1);
    }

private:
    static constexpr uint32_t max_words = tokenized_string_t::max_words;


    void keep(const char* begin, uint32_t length, uint32_t key_length, uint32_t value_end)
    {
        begin_[count_] = begin;
        length_[count_] = length;
        key_length_[count_] = key_length;
        value_end_[count_++] = value_end;
    }

    // False at the first quote or escape. The first two "=" of each word
    // are noted on the way, so that its key and value need no second walk.
    bool split_plain(std::string_view body, size_t readable)
    {
#if defined(__SSE2__)
        if (body.size() <= 64)
            return split_short(body, readable);
#endif
        const uint8_t* at = reinterpret_cast<const uint8_t*>(body.data());
        const uint8_t* const end = at + body.size();
#if defined(__SSE2__)
        const uint8_t* const readable_end = end + readable;
#else
        (void)readable;
#endif
        while (at < end) {
            if (tag_letters.of[*at] == 1) {
                ++at;
                continue;
            }
            const uint8_t* const start = at;
            const uint8_t* first_equals = nullptr;
            const uint8_t* second_equals = nullptr;
            bool ended = false;
#if defined(__SSE2__)
            // A long tag's word sixteen letters a step: its end and its "="
            // are found from masks.
            while (readable_end - at >= 16) {
                const tag_letter_marks_t marks = mark_tag_letters(at);
                const uint32_t inside = end - at >= 16 ? 0xFFFFu : (1u << (end - at)) - 1u;
                const uint32_t stop = uint32_t(std::countr_zero((marks.blanks | marks.stops | ~inside) | 0x10000u));
                if (stop < 16 && (marks.stops >> stop) & 1u)
                    return false;
                for (uint32_t equals = marks.equals & ((1u << stop) - 1u); equals && !second_equals;
                     equals &= equals - 1u) {
                    const uint8_t* const sign = at + std::countr_zero(equals);
                    (first_equals ? second_equals : first_equals) = sign;
                }
                at += stop;
                if (stop < 16) {
                    ended = true;
                    break;
                }
            }
#endif
            while (!ended && at < end) {
                const uint8_t kind = tag_letters.of[*at];
                if (kind == 0) {
                    ++at;
                } else if (kind == 3) {
                    if (!first_equals)
                        first_equals = at;
                    else if (!second_equals)
                        second_equals = at;
                    ++at;
                } else if (kind == 2) {
                    return false;
                } else {
                    break;
                }
            }
            // The words past the last kept are dropped, as the tokenizer
            // drops them, but their quotes still send the tag to it.
            if (count_ < max_words) {
                const uint32_t length = uint32_t(at - start);
                keep(reinterpret_cast<const char*>(start), length,
                     first_equals ? uint32_t(first_equals - start) : length,
                     second_equals ? uint32_t(second_equals - start) : length);
            }
        }
        return true;
    }

#if defined(__SSE2__)
    // Most tags are short: their blanks, quotes and "=" become three 64-bit
    // masks, sixteen letters a step, and the words are read off the masks.
    bool split_short(std::string_view body, size_t readable)
    {
        const size_t size = body.size();
        const size_t loaded = (size + 15) & ~size_t(15);
        const uint8_t* source = reinterpret_cast<const uint8_t*>(body.data());
        // Near the end of the text the last sixteen would run past it.
        uint8_t padded[64];
        if (size + readable < loaded) {
            std::memcpy(padded, source, size);
            std::memset(padded + size, 0, loaded - size);
            source = padded;
        }
        uint64_t blanks = 0;
        uint64_t stops = 0;
        uint64_t equals = 0;
        for (size_t at = 0; at < loaded; at += 16) {
            const tag_letter_marks_t marks = mark_tag_letters(source + at);
            blanks |= uint64_t(marks.blanks) << at;
            stops |= uint64_t(marks.stops) << at;
            equals |= uint64_t(marks.equals) << at;
        }
        const uint64_t inside = size == 64 ? ~uint64_t(0) : (uint64_t(1) << size) - 1;
        if (stops & inside)
            return false;
        const uint64_t ends = blanks | ~inside;
        for (uint64_t letters = inside & ~blanks; letters;) {
            const uint32_t start = uint32_t(std::countr_zero(letters));
            const uint64_t after = ends >> start;
            const uint32_t length = after ? uint32_t(std::countr_zero(after)) : 64 - start;
            const uint64_t word = (length == 64 ? ~uint64_t(0) : (uint64_t(1) << length) - 1) << start;
            uint64_t signs = equals & word;
            const uint32_t key_length = signs ? uint32_t(std::countr_zero(signs)) - start : length;
            signs &= signs - 1;
            const uint32_t value_end = signs ? uint32_t(std::countr_zero(signs)) - start : length;
            if (count_ < max_words)
                keep(body.data() + start, length, key_length, value_end);
            letters &= ~word;
        }
        return true;
    }
#endif

    const char* begin_[max_words];
    uint32_t length_[max_words];
    uint32_t key_length_[max_words];
    uint32_t value_end_[max_words];
    uint32_t count_ = 0;
    std::unique_ptr<tokenized_string_t> quoted_;
};

// Where the tag that starts before `from` closes: tags are a few dozen
// letters, looked through sixteen at a time rather than by a library call.
size_t tag_end(std::string_view text, size_t from)
{
#if defined(__SSE2__)
    const __m128i close = _mm_set1_epi8('>');
    for (; text.size() - from >= 16; from += 16) {
        const __m128i letters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const uint32_t found = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(letters, close)));
        if (found)
            return from + size_t(std::countr_zero(found));
    }
#endif
    return text.find('>', from);
}

// The fonts zml_draw met since its last flush, each counted.
std::vector<c_item_ptr_t> used_fonts;

// One text's layout: the buffer, where its items start, word tracking and
// the resource of the last named item.
class layout_run_t {
public:
    layout_run_t(zml_buffer_t& buffer, const char* text) : buffer_(buffer), text_(text ? text : "") {}
    ~layout_run_t()
    {
        for (uint32_t i = 0; i < kept_count_; ++i)
            if (kept_[i])
                kept_[i]->release_reference();
    }
    layout_run_t(const layout_run_t&) = delete;
    layout_run_t& operator=(const layout_run_t&) = delete;

    void run();

private:
    // The item of a character or image, named when its resource differs
    // from the last named one; null when the buffer is full. `known` is the
    // resource of that name when the caller has already fetched it.
    zml_item_t* make_item(const char* name, c_item_t* known = nullptr);
    bool layout_char(uint8_t c);
    bool layout_image();
    void wrap(float line_height);
    void wrap_image(zml_item_t* item);
    // False when the words are no tag.
    bool handle_tag(std::string_view body);
    void font_tag(const tag_words_t& words);
    void align_tag(const tag_words_t& words);
    void br_tag(const tag_words_t& words);
    void img_tag(const tag_words_t& words);
    // Fetches and measures the material an image names into last_material_;
    // false when the image takes the default material instead.
    bool measure_material(const char* name);
    void finish();

    void end_word() { in_word_ = false; }

    zml_buffer_t& buffer_;
    // The caller's text, which outlives the run.
    std::string_view text_;
    uint32_t start_ = 0;
    bool in_word_ = false;
    uint32_t word_count_ = 0;
    int32_t previous_ = -1;
    c_item_ptr_t current_;

    // A material an image tag named, fetched and measured there once for
    // the image it places.
    struct image_material_t {
        c_item_ptr_t item;
        // A material whose data could be locked, and what its texture
        // measures when that is known.
        bool usable = false;
        bool size_known = false;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    // The last material an image tag measured and found, and whether it is
    // the one of the image about to be placed.
    image_material_t last_material_;
    bool image_measured_ = false;

    // The resources of this run's named items in the order they were
    // added, each counted until the run ends, so that finishing need not
    // look them up again.
    static constexpr uint32_t kept_limit = 16;
    c_item_t* kept_[kept_limit];
    uint32_t kept_count_ = 0;
};

template <typename F>
void for_attributes(const tag_words_t& words, F&& apply)
{
    for (uint32_t i = 1; i < words.count(); ++i)
        if (words.has_value(i))
            apply(words.key(i), words.value(i));
}

zml_item_t* layout_run_t::make_item(const char* name, c_item_t* known)
{
    zml_item_t* item = nullptr;
    if (!current_.get() || strcasecmp(current_.get()->name().c_str(), name) != 0) {
        item = buffer_.add_item(name);
        if (item) {
            current_.assign(known ? known : fetch(name, fetch_tolerant));
            if (kept_count_ < kept_limit) {
                c_item_t* kept = current_.get();
                if (kept)
                    kept->add_reference();
                kept_[kept_count_++] = kept;
            }
        }
    } else {
        item = buffer_.alloc_item(0);
    }
    if (!item)
        log_info("[zml] buffer too small, dropping zml item.");
    return item;
}

bool layout_run_t::layout_char(uint8_t c)
{
    zml_state_t& s = zml_state;
    zml_align_state_t& a = s.align;
    const bool space = is_space(c);
    if (space) {
        in_word_ = false;
    } else if (!in_word_) {
        in_word_ = true;
        word_count_ = 0;
    }
    zml_item_t* item = make_item(s.font.font_name);
    if (!item)
        return false;
    ++a.line_item_count;
    ++word_count_;

    c_item_t* resource = current_.get();
    font_t* font = is_font(resource) ? static_cast<font_t*>(resource->lock_data()) : nullptr;
    if (!font) {
        log_info("[zml] cannot load font %s. Character '%c' skipped.", s.font.font_name, char(c));
        return true;
    }
    const font_glyph_t& glyph = font->glyphs[c].defined ? font->glyphs[c] : font->glyphs['?'];

    if (!canvas_state.pixel_mode) {
        s.pen_x = round_x(s.pen_x) * ipx();
        s.pen_y = round_y(s.pen_y) * ipy();
    }
    const float line_height = canvas_snap_y(float(font->vertical_span) * s.font.yscale);

    const float advance = (float(glyph.advance) + s.font.spacing) * s.font.xscale;
    const float width = float(glyph.width) * s.font.xscale;
    const float x_off = float(glyph.x_offset) * s.font.xscale;
    const float right = x_off + width;
    float x_snap, w_snap, a_snap;
    if (x_off >= 0.0f && width >= 0.0f && right > 0.0f && right <= advance) {
        const float ap = round_x(advance);
        const float gap = round_x(advance - right);
        const float xp = round_x(x_off);
        x_snap = xp * ipx();
        w_snap = (ap - gap - xp) * ipx();
        a_snap = x_snap + w_snap + gap * ipx();
    } else if (x_off >= 0.0f && width >= 0.0f && right > advance) {
        a_snap = canvas_snap_x(advance);
        const float xp = round_x(x_off);
        x_snap = xp * ipx();
        w_snap = (round_x(right) - xp) * ipx();
    } else {
        x_snap = canvas_snap_x(x_off);
        w_snap = canvas_snap_x(width);
        a_snap = canvas_snap_x(advance);
    }

    const float height = float(glyph.height) * s.font.yscale;
    const float y_off = float(glyph.y_offset) * s.font.yscale;
    float y_snap, h_snap;
    if (height >= 0.0f && y_off >= 0.0f) {
        const float yp = round_y(y_off);
        y_snap = yp * ipy();
        h_snap = (round_y(y_off + height) - yp) * ipy();
    } else {
        y_snap = canvas_snap_y(y_off);
        h_snap = canvas_snap_y(height);
    }

    item->set_material_index(int16_t(s.font.material_index));
    item->set_tex(tex_rect_t{glyph.s0, glyph.s1, glyph.t0, glyph.t1});
    rect_t r{s.pen_x + x_snap, s.pen_x + x_snap + w_snap, s.pen_y - y_snap, s.pen_y - y_snap - h_snap};
    item->set_cell(rect_t{s.pen_x, s.pen_x + a_snap, s.pen_y, s.pen_y - line_height});
    item->set_colour(modulate_color(s.text_colour, canvas_colour));
    item->set_flags(space ? zml_item_white_space : 0);
    s.pen_x += a_snap;

    if (previous_ >= 0) {
        const float k = canvas_snap_x(float(font->kerning(uint8_t(previous_), c)) * s.font.xscale);
        r.offset(k, 0.0f);
        s.pen_x += k;
    }
    item->set_rect(r);
    previous_ = c;
    resource->unlock_data();

    if (!s.nowrap && r.right > canvas_state.area.right)
        wrap(line_height);
    return true;
}

void layout_run_t::wrap(float line_height)
{
    zml_state_t& s = zml_state;
    zml_align_state_t& a = s.align;
    const float area_left = canvas_state.area.left;
    uint32_t moved = 0;
    if (in_word_ && word_count_ > 0 && word_count_ < a.line_item_count)
        moved = word_count_;
    else if (a.line_item_count >= 2)
        moved = 1;

    a.line_item_count -= moved;
    const float low = lowest_bottom(buffer_, a.line_item_count, moved);
    const float pen_before = s.pen_x;
    align_line(buffer_, moved);

    const float next_y = std::fmin(low, s.pen_y - line_height) - s.font.line_spacing * s.font.yscale;
    const float dy = grid_y(next_y - s.pen_y);

    float dx = 0.0f;
    bool edge_set = false;
    float edge = 0.0f;
    bool first = true;
    for_line_items(buffer_, moved, 0, [&](zml_item_t* item) {
        const rect_t cell = item->cell();
        if (!s.verbatim && (item->flags() & zml_item_white_space)) {
            item->set_flags(item->flags() | zml_item_hidden);
            edge = cell.right;
            edge_set = true;
            dx = grid_x(area_left - edge);
        } else if (first) {
            edge = cell.left;
            edge_set = true;
            dx = grid_x(area_left - edge);
        }
        first = false;
        if (!is_hidden(item))
            move_item(item, dx, dy, true);
    });
    // With nothing moved the next character starts the new line at the
    // left edge rather than past the right one.
    s.pen_x = edge_set ? grid_x(pen_before + area_left - edge) : area_left;
    s.pen_y = grid_y(next_y);
    a.line_item_count = moved;
}

bool layout_run_t::layout_image()
{
    zml_state_t& s = zml_state;
    zml_image_state_t& img = s.image;
    zml_align_state_t& a = s.align;
    const rect_t area = canvas_state.area;
    img.valid = 0;
    if (img.tex.s0 == img.tex.s1 && img.tex.t0 == img.tex.t1)
        return true;
    const image_material_t* const known = image_measured_ ? &last_material_ : nullptr;
    image_measured_ = false;
    c_item_t* const known_item = known ? known->item.get() : nullptr;
    zml_item_t* item = make_item(img.material_name, known_item);
    if (!item)
        return false;
    const bool width_given = img.width > 0;
    const bool height_given = img.height > 0;
    float width = width_given ? float(img.width) : 64.0f;
    float height = height_given ? float(img.height) : 64.0f;

    c_item_t* resource = current_.get();
    if (resource && resource == known_item) {
        // The tag measured this material a moment ago.
        if (known->usable && known->size_known) {
            if (!width_given)
                width = float(known->width);
            if (!height_given)
                height = float(known->height);
        } else if (!known->usable) {
            log_info("[zml] Material '%s/%s' not found.", img.material_name, resource->name().c_str());
        }
    } else if (resource && resource->content_class == material_content_class && resource->lock_data()) {
        uint32_t w = 0, h = 0;
        if (font_query_texture_size(resource, w, h)) {
            if (!width_given)
                width = float(w);
            if (!height_given)
                height = float(h);
        }
        resource->unlock_data();
    } else {
        log_info("[zml] Material '%s/%s' not found.", img.material_name,
                 resource ? resource->name().c_str() : "");
    }
    const tex_rect_t tex = img.tex;
    const float wd = width * (width_given ? 1.0f : std::fabs(tex.s0 - tex.s1));
    const float hd = height * (height_given ? 1.0f : std::fabs(tex.t1 - tex.t0));
    rect_t r{s.pen_x, s.pen_x + wd, s.pen_y, s.pen_y - hd};
    if (img.p2p)
        r = rect_t{canvas_snap_x(r.left), canvas_snap_x(r.right), canvas_snap_y(r.top), canvas_snap_y(r.bottom)};
    item->set_material_index(-1);
    item->set_colour(modulate_color(img.colour, canvas_colour));
    item->set_flags(0);
    tex_rect_t t = tex;

    bool advances = true;
    uint8_t flags = zml_item_no_character;
    const uint32_t st = img.stretch;
    constexpr uint32_t any_x = zml_stretch_x | zml_repeat_x | zml_stretch_full | zml_stretch_left | zml_stretch_right;
    if ((st & any_x) && !width_given) {
        advances = false;
        if (st & zml_stretch_x)
            r.right = area.right;
        else if (st & zml_stretch_full) {
            r.left = 0.0f;
            r.right = float(canvas_state.virtual_width);
            flags |= zml_item_no_clip_x;
        } else if (st & zml_stretch_left) {
            r.left = 0.0f;
            r.right = area.right;
            flags |= zml_item_no_clip_x;
        } else if (st & zml_stretch_right) {
            r.right = float(canvas_state.virtual_width);
            flags |= zml_item_no_clip_x;
        } else if (st & zml_repeat_x)
            r.right = std::fmax(r.right, area.right);
    }
    if ((st & zml_repeat_x) && width > 0.0f)
        t.s1 = r.width() / width;
    if ((st & (zml_stretch_y | zml_repeat_y)) && !height_given) {
        if (st & zml_stretch_y)
            r.bottom = area.bottom;
        else
            r.bottom = std::fmin(r.bottom, area.bottom);
    }
    if ((st & zml_repeat_y) && height > 0.0f)
        t.t1 = r.height() / height;
    item->set_flags(flags);

    const ui_size_t& ref = ui_reference_size;
    if ((st & (zml_keep_aspect_left | zml_keep_aspect_center | zml_keep_aspect_right)) && ref.width && ref.height &&
        std::fabs(ref.aspect - canvas_state.aspect) > 0.1f) {
        const float e = r.width() * (1.0f - float(ref.height) * canvas_state.aspect / float(ref.width));
        if (st & zml_keep_aspect_center) {
            r.left += e / 2.0f;
            r.right -= e / 2.0f;
        } else if (st & zml_keep_aspect_left) {
            r.right -= e;
        } else {
            r.left += e;
        }
    }
    item->set_rect(r);
    item->set_tex(t);
    item->set_cell(rect_t{r.left, area.right, r.top, area.bottom});

    if (advances) {
        ++a.line_item_count;
        s.pen_x += wd;
    } else {
        s.pen_y = std::fmin(r.bottom, lowest_bottom(buffer_, a.line_item_count, 1));
        a.line_item_count = 0;
        s.pen_x = area.left;
    }
    if (!s.nowrap && s.pen_x > area.right + 1.0f)
        wrap_image(item);
    return true;
}

void layout_run_t::wrap_image(zml_item_t* item)
{
    zml_state_t& s = zml_state;
    zml_align_state_t& a = s.align;
    const float step = s.font.line_spacing * s.font.yscale;
    const rect_t r = item->rect();
    if (a.line_item_count <= 1) {
        s.pen_y = r.bottom - step;
        s.pen_x = canvas_state.area.left;
        a.line_item_count = 0;
        return;
    }
    const float low = lowest_bottom(buffer_, a.line_item_count - 1, 1);
    --a.line_item_count;
    align_line(buffer_, 1);
    move_item(item, canvas_state.area.left - r.left, (low - step) - r.top, false);
    s.pen_x = item->rect().right;
    s.pen_y = item->rect().top;
}

void layout_run_t::font_tag(const tag_words_t& words)
{
    zml_state_t& s = zml_state;
    if (s.font_depth < zml_state_stack_size)
        s.font_stack[s.font_depth++] = s.font;
    bool p2p_given = false;
    bool p2p = false;
    for_attributes(words, [&](std::string_view key, std::string_view value) {
        if (iequals(key, "face")) {
            char name[64];
            if (!value.empty() && value[0] == '/')
                copy_name(name, value);
            else
                copy_name(name, "/font/" + str(value));
            if (std::strchr(name, '%')) {
                log_error("[zml] Incomplete font specification '%s'.", name);
                copy_name(name, zml_default_font);
            }
            c_item_t* font_item = fetch(name, fetch_loaded);
            if (!is_font(font_item)) {
                copy_name(name, zml_default_font);
                font_item = fetch(name, fetch_loaded);
            }
            copy_name(s.font.font_name, name);
            s.font.material_index = 0;
            const font_t* font = is_font(font_item) ? static_cast<const font_t*>(font_item->lock_data()) : nullptr;
            if (!font) {
                log_error("Failed to load the font '%s'", str(value).c_str());
                return;
            }
            s.font.line_spacing = float(font->line_spacing);
            font_item->unlock_data();
        } else if (iequals(key, "type")) {
            const long type = to_long(value, -1, long(font_material_slots));
            if (font_has_material(s.font.font_name, type))
                s.font.material_index = int32_t(type);
            else
                log_error("[zml] Font type '%s' is out of range for '%s'.", str(value).c_str(), s.font.font_name);
        } else if (iequals(key, "xscale")) {
            s.font.xscale = to_float(value, max_scale);
        } else if (iequals(key, "yscale")) {
            s.font.yscale = to_float(value, max_scale);
        } else if (iequals(key, "spacing")) {
            s.font.spacing = to_float(value, max_coordinate);
        } else if (iequals(key, "p2p")) {
            p2p_given = true;
            p2p = iequals(value, "true");
        }
    });
    if (!p2p_given || p2p == bool(s.font.p2p))
        return;
    s.font.p2p = p2p ? 1 : 0;
    if (p2p) {
        s.font.xscale *= ipx();
        s.font.yscale *= ipy();
        s.font.line_spacing *= ipy();
        s.pen_x = round_x(s.pen_x) * ipx();
        s.pen_y = round_y(s.pen_y) * ipy();
    } else {
        s.font.xscale *= sx();
        s.font.yscale *= sy();
        s.font.line_spacing *= sy();
    }
}

void layout_run_t::align_tag(const tag_words_t& words)
{
    zml_state_t& s = zml_state;
    zml_align_line(buffer_);
    if (s.align_depth < zml_state_stack_size) {
        s.align_stack[s.align_depth++] = s.align;
        s.align.line_item_count = 0;
        s.align.block_buffer = nullptr;
    }
    zml_align_state_t& a = s.align;
    a.left_edge = s.pen_x;
    a.top_edge = s.pen_y;
    const rect_t area = canvas_state.area;
    for_attributes(words, [&](std::string_view key, std::string_view value) {
        if (iequals(key, "hstyle")) {
            if (iequals(value, "left"))
                a.horizontal = zml_align_left;
            else if (iequals(value, "center"))
                a.horizontal = zml_align_center;
            else if (iequals(value, "right"))
                a.horizontal = zml_align_right;
        } else if (iequals(key, "vstyle")) {
            uint32_t mode = 0;
            if (iequals(value, "top"))
                mode = zml_valign_top;
            else if (iequals(value, "center"))
                mode = zml_valign_center;
            else if (iequals(value, "bottom"))
                mode = zml_valign_bottom;
            if (mode) {
                a.vertical = mode;
                a.block_buffer = &buffer_;
                a.block_start = buffer_.used_bytes();
            }
        } else if (iequals(key, "right")) {
            const float v = to_float(value, max_coordinate);
            a.horizontal |= zml_align_right_edge;
            a.right_edge = v + (v < 0.0f ? area.right : area.left);
        } else if (iequals(key, "bottom")) {
            const float v = to_float(value, max_coordinate);
            a.vertical |= zml_valign_bottom_edge;
            a.bottom_edge = v < 0.0f ? area.bottom - v : area.top - v;
        } else if (iequals(key, "adjust")) {
            if (iequals(value, "ceil"))
                a.round_up = 1;
            else if (iequals(value, "round"))
                a.round_up = 0;
        }
    });
}

void layout_run_t::br_tag(const tag_words_t& words)
{
    zml_state_t& s = zml_state;
    c_item_t* font_item = fetch(s.font.font_name, fetch_loaded);
    const font_t* font = is_font(font_item) ? static_cast<const font_t*>(font_item->lock_data()) : nullptr;
    float line_height = 0.0f;
    if (font) {
        line_height = canvas_snap_y(float(font->vertical_span) * s.font.yscale);
        font_item->unlock_data();
    } else {
        log_error("Failed to load the font '%s'", s.font.font_name);
    }
    float step = s.font.line_spacing * s.font.yscale;
    for_attributes(words, [&](std::string_view key, std::string_view value) {
        if (iequals(key, "offset"))
            step = to_float(value, max_coordinate);
    });
    const float low = std::fmin(lowest_bottom(buffer_, s.align.line_item_count, 0), s.pen_y - line_height);
    zml_align_line(buffer_);
    s.pen_x = canvas_state.area.left;
    s.pen_y = low - step;
    end_word();
}

bool layout_run_t::measure_material(const char* name)
{
    // A frame of several images names one material again and again.
    c_item_t* last = last_material_.item.get();
    if (last && last->has_flag(item_memory_valid) && !last->has_flag(item_orphaned) &&
        strcasecmp(last->name().c_str(), name) == 0)
        return true;
    c_item_t* item = fetch(name, fetch_loaded);
    if (!item)
        return false;
    image_material_t measured;
    bool not_found = false;
    if (item->content_class == material_content_class) {
        if (const auto* material = static_cast<const material_t*>(item->lock_data())) {
            measured.usable = true;
            not_found = material->not_found != 0;
            uint32_t w = 0, h = 0;
            if (font_query_texture_size(item, w, h)) {
                measured.size_known = true;
                measured.width = w;
                measured.height = h;
            }
            item->unlock_data();
        }
    }
    if (not_found)
        return false;
    measured.item.assign(item);
    last_material_ = measured;
    return true;
}

void layout_run_t::img_tag(const tag_words_t& words)
{
    zml_state_t& s = zml_state;
    zml_image_state_t& img = s.image;
    img.colour = s.text_colour;
    img.tex = tex_rect_t{};
    img.width = img.height = -1;
    img.stretch = 0;
    img.p2p = 0;
    img.texture_width = img.texture_height = 1;
    img.clip_x = img.clip_y = 0;
    end_word();
    const rect_t area = canvas_state.area;
    for_attributes(words, [&](std::string_view key, std::string_view value) {
        auto texture_value = [&](uint32_t size) {
            if (!value.empty() && (value[0] == 'p' || value[0] == 'P'))
                return float(to_long(value.substr(1), -max_image_size, max_image_size)) / float(size ? size : 1);
            return to_float(value, max_coordinate);
        };
        // By length first: most keys are told apart without a letter
        // compared.
        switch (key.size()) {
        case 2:
            if (iequals(key, "ka")) {
                if (iequals(value, "left"))
                    img.stretch |= zml_keep_aspect_left;
                else if (iequals(value, "center"))
                    img.stretch |= zml_keep_aspect_center;
                else if (iequals(value, "right"))
                    img.stretch |= zml_keep_aspect_right;
            }
            break;
        case 3:
            if (iequals(key, "src")) {
                // Named where the image keeps it, the default put over it
                // when the name will not do.
                char* const name = img.material_name;
                copy_name(img.material_name, value);
                image_measured_ = false;
                if (std::memchr(value.data(), '%', std::min<size_t>(value.size(), sizeof img.material_name - 1))) {
                    log_error("[zml] Incomplete material specification '%s'.", name);
                    copy_name(img.material_name, zml_default_material);
                } else if (measure_material(name)) {
                    image_measured_ = true;
                    if (last_material_.size_known) {
                        img.texture_width = last_material_.width;
                        img.texture_height = last_material_.height;
                    }
                } else {
                    copy_name(img.material_name, zml_default_material);
                }
                img.valid = 1;
            } else if (iequals(key, "top")) {
                img.tex.t0 = texture_value(img.texture_height);
                img.clip_y = 1;
            } else if (iequals(key, "p2p")) {
                img.p2p = iequals(value, "true") ? 1 : 0;
            }
            break;
        case 4:
            if (iequals(key, "left")) {
                img.tex.s0 = texture_value(img.texture_width);
                img.clip_x = 1;
            }
            break;
        case 5:
        case 6:
            if (iequals(key, "color")) {
                img.colour = to_colour(value);
            } else if (iequals(key, "width") || iequals(key, "height")) {
                const bool is_width = key.size() == 5;
                long n = to_long(value, -max_image_size, max_image_size);
                if (n < 0)
                    n += long(held(std::floor(is_width ? area.right - s.pen_x : s.pen_y - area.bottom),
                                   float(max_image_size)));
                if (n == 0)
                    img.valid = 0;
                (is_width ? img.width : img.height) = int32_t(n < 1 ? 1 : n);
            } else if (iequals(key, "right")) {
                img.tex.s1 = texture_value(img.texture_width);
                img.clip_x = 1;
            } else if (iequals(key, "bottom")) {
                img.tex.t1 = texture_value(img.texture_height);
                img.clip_y = 1;
            } else if (iequals(key, "xscale")) {
                img.stretch &= ~uint32_t(zml_stretch_x | zml_repeat_x | zml_stretch_full | zml_stretch_left |
                                         zml_stretch_right);
                if (iequals(value, "stretch"))
                    img.stretch |= zml_stretch_x;
                else if (iequals(value, "repeat"))
                    img.stretch |= zml_repeat_x;
                else if (iequals(value, "stretch_full"))
                    img.stretch |= zml_stretch_full;
                else if (iequals(value, "stretch_left"))
                    img.stretch |= zml_stretch_left;
                else if (iequals(value, "stretch_right"))
                    img.stretch |= zml_stretch_right;
            } else if (iequals(key, "yscale")) {
                img.stretch &= ~uint32_t(zml_stretch_y | zml_repeat_y);
                if (iequals(value, "stretch"))
                    img.stretch |= zml_stretch_y;
                else if (iequals(value, "repeat"))
                    img.stretch |= zml_repeat_y;
            }
            break;
        default:
            break;
        }
        if (((img.stretch & zml_repeat_x) && img.clip_x) || ((img.stretch & zml_repeat_y) && img.clip_y)) {
            img.valid = 0;
            log_error("[zml] bitmap clipping and image repeat in same axis not allowed !");
        }
    });
}

bool layout_run_t::handle_tag(std::string_view body)
{
    zml_state_t& s = zml_state;
    const tag_words_t words(body, size_t(text_.data() + text_.size() - (body.data() + body.size())));
    if (words.count() == 0)
        return false;
    const std::string_view name = words.word(0);
    if (s.verbatim) {
        if (!iequals(name, "/verbatim"))
            return false;
        s.verbatim = 0;
    } else {
        // By length first: most names are told apart without a letter
        // compared.
        bool known = true;
        switch (name.size()) {
        case 2:
            if (iequals(name, "br"))
                br_tag(words);
            else
                known = false;
            break;
        case 3:
            if (iequals(name, "ret")) {
                s.pen_x = s.start_pen_x;
                s.pen_y = s.start_pen_y;
                end_word();
            } else if (iequals(name, "img")) {
                img_tag(words);
            } else if (iequals(name, "hbr")) {
                zml_align_line(buffer_);
                s.pen_x = canvas_state.area.left;
            } else {
                known = false;
            }
            break;
        case 4:
            if (iequals(name, "font"))
                font_tag(words);
            else
                known = false;
            break;
        case 5:
            if (iequals(name, "/font")) {
                if (s.font_depth > 0)
                    s.font = s.font_stack[--s.font_depth];
            } else if (iequals(name, "color")) {
                for_attributes(words, [&](std::string_view key, std::string_view value) {
                    if (iequals(key, "value"))
                        s.text_colour = to_colour(value);
                });
            } else if (iequals(name, "align")) {
                align_tag(words);
            } else {
                known = false;
            }
            break;
        case 6:
            if (iequals(name, "offset")) {
                for_attributes(words, [&](std::string_view key, std::string_view value) {
                    if (iequals(key, "hshift"))
                        s.pen_x += to_float(value, max_coordinate);
                    else if (iequals(key, "vshift"))
                        s.pen_y -= to_float(value, max_coordinate);
                });
            } else if (iequals(name, "/align")) {
                zml_align_line(buffer_);
                zml_align_block(buffer_);
                if (s.align_depth > 0)
                    s.align = s.align_stack[--s.align_depth];
            } else if (iequals(name, "nowrap")) {
                s.nowrap = 1;
            } else {
                known = false;
            }
            break;
        case 7:
            if (iequals(name, "/nowrap"))
                s.nowrap = 0;
            else
                known = false;
            break;
        case 8:
            if (iequals(name, "verbatim"))
                s.verbatim = 1;
            else
                known = false;
            break;
        case 9:
            if (iequals(name, "/verbatim"))
                s.verbatim = 0;
            else
                known = false;
            break;
        default:
            known = false;
            break;
        }
        if (!known)
            return false;
    }
    previous_ = -1;
    return true;
}

void layout_run_t::run()
{
    zml_state_t& s = zml_state;
    start_ = buffer_.used_bytes();
    s.start_pen_x = s.pen_x;
    s.start_pen_y = s.pen_y;
    const std::string_view t = text_;
    size_t i = 0;
    bool room = true;
    while (room && i < t.size()) {
        const uint8_t c = uint8_t(t[i]);
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '<') {
            const size_t close = tag_end(t, i + 1);
            if (close == std::string_view::npos)
                break;
            if (handle_tag(t.substr(i + 1, close - i - 1))) {
                if (s.image.valid && !s.verbatim)
                    room = layout_image();
                i = close + 1;
            } else {
                room = layout_char(c);
                ++i;
            }
            continue;
        }
        if (c == '\\' && !s.verbatim) {
            if (i + 1 >= t.size()) {
                s.text_colour = letter_colour(0);
                break;
            }
            const uint8_t x = uint8_t(t[i + 1]);
            if (x == '\\') {
                room = layout_char(c);
                ++i;
            } else {
                s.text_colour = letter_colour(x);
                i += 2;
            }
            continue;
        }
        room = layout_char(c);
        ++i;
    }
    finish();
}

void layout_run_t::finish()
{
    zml_state_t& s = zml_state;
    zml_align_line(buffer_);
    zml_align_block(buffer_);
    current_.assign(nullptr);
    if (!buffer_.storage)
        return;
    buffer_.cursor = buffer_.storage + start_;

    const rect_t area = canvas_state.area;
    c_item_ptr_t resource;
    uint32_t named = 0;
    for (uint8_t* at = buffer_.cursor; at < buffer_.end;) {
        zml_item_t* item = item_at(at);
        at += item->size();
        if (item->name_length()) {
            // A resource that has not loaded is asked for once more: it
            // may have come in since.
            c_item_t* kept = named < kept_count_ ? kept_[named] : nullptr;
            ++named;
            resource.assign(kept && kept->has_flag(item_memory_valid) ? kept : fetch(item->name(), fetch_tolerant));
        }
        c_item_t* r = resource.get();
        if (!r || !r->has_flag(item_memory_valid)) {
            item->set_flags(item->flags() | zml_item_hidden);
            continue;
        }
        rect_t rect = item->rect();
        if (is_glyph(item)) {
            if (rect.right > area.right + 1.0f || rect.bottom < area.bottom - 1.0f) {
                item->set_flags(item->flags() | zml_item_hidden);
                continue;
            }
        } else {
            tex_rect_t tex = item->tex();
            if (!clip_textured_rect(rect, area, tex, !(item->flags() & zml_item_no_clip_x))) {
                item->set_flags(item->flags() | zml_item_hidden);
                continue;
            }
            item->set_rect(rect);
            item->set_tex(tex);
        }
        const float kx = canvas_state.pixel_mode ? ipx() : 1.0f;
        const float ky = canvas_state.pixel_mode ? ipy() : 1.0f;
        if (canvas_state.pixel_mode) {
            item->set_rect(rect_t{rect.left * kx, rect.right * kx, rect.top * ky, rect.bottom * ky});
            if (is_glyph(item)) {
                const rect_t c = item->cell();
                item->set_cell(rect_t{c.left * kx, c.right * kx, c.top * ky, c.bottom * ky});
            }
        }
        if (!is_glyph(item)) {
            rect_t c = item->cell();
            c.right = area.right * kx;
            c.bottom = area.bottom * ky;
            item->set_cell(c);
        }
    }
    (void)s;
}

}  // namespace

void zml_reset_image_attributes()
{
    zml_state.image = zml_image_state_t{};
}

void zml_reset_state()
{
    // Every area set resets the state: the default font's state is made once.
    static const zml_font_state_t default_font = [] {
        zml_font_state_t font;
        copy_name(font.font_name, zml_default_font);
        return font;
    }();
    zml_state_t& s = zml_state;
    const rect_t area = canvas_state.area;
    s.font = default_font;
    s.font.p2p = canvas_state.pixel_mode ? 1 : 0;
    s.font_depth = 0;
    s.align = zml_align_state_t{};
    s.align.left_edge = area.left;
    s.align.top_edge = area.top;
    s.align_depth = 0;
    s.image.valid = 0;
    s.image.stretch = 0;
    s.verbatim = 0;
    s.nowrap = 0;
    s.text_colour = 0xFFFFFFFFu;
    s.pen_x = area.left;
    s.pen_y = area.top;
}

void zml_clear_used_fonts() { used_fonts.clear(); }

void zml_set_localize(zml_localize_t localize) { localize_text = localize; }

void zml_layout(zml_buffer_t& buffer, const char* text)
{
    const char* source = text ? text : "";
    if (text_translation_flag && localize_text)
        source = localize_text(source);
    layout_run_t run(buffer, source);
    run.run();
}

zml_buffer_t* zml_layout_buffer() { return canvas_state.item_buffer; }

void zml_layout(const char* text)
{
    if (zml_buffer_t* shared = zml_layout_buffer())
        zml_layout(*shared, text);
}

void zml_align_line(zml_buffer_t& buffer) { align_line(buffer, 0); }

void zml_align_block(zml_buffer_t& buffer)
{
    zml_align_state_t& a = zml_state.align;
    if (a.block_buffer != &buffer || !(a.vertical & (zml_valign_center | zml_valign_bottom)))
        return;
    if (!buffer.storage || a.block_start > buffer.used_bytes())
        return;
    float lo = far_away;
    float hi = -far_away;
    for (uint8_t* at = buffer.storage + a.block_start; at < buffer.end;) {
        zml_item_t* item = item_at(at);
        at += item->size();
        if (is_hidden(item))
            continue;
        const rect_t r = is_glyph(item) ? item->cell() : item->rect();
        lo = std::fmin(lo, r.bottom);
        hi = std::fmax(hi, r.top);
    }
    float dy = 0.0f;
    if (lo <= hi) {
        const float bottom = (a.vertical & zml_valign_bottom_edge) ? a.bottom_edge : canvas_state.area.bottom;
        const float top = a.top_edge;
        const float bias = a.round_up ? 0.5f : 0.0f;
        if (a.vertical & zml_valign_center)
            dy = canvas_snap_y(bias + (lo + hi - bottom - top) / 2.0f);
        else
            dy = canvas_snap_y(bias + lo - bottom);
        for (uint8_t* at = buffer.storage + a.block_start; at < buffer.end;) {
            zml_item_t* item = item_at(at);
            at += item->size();
            if (!is_hidden(item))
                move_item(item, 0.0f, -dy, is_glyph(item));
        }
    }
    a.block_start = buffer.used_bytes();
    zml_state.pen_y -= dy;
}

void zml_draw(zml_buffer_t& buffer, render_pipeline_t* pipeline, float dx, float dy)
{
    const canvas_state_t& cs = canvas_state;
    if (!buffer.storage || buffer.item_count == 0 || (cs.clip_enabled && !cs.clip_non_empty))
        return;
    buffer.cursor = buffer.storage;
    int inside = 1;
    if (cs.clip_enabled) {
        rect_t bounds;
        buffer.get_bounds(bounds);
        bounds.offset(dx, dy);
        inside = rect_t::classify(cs.clip, bounds);
        if (inside < 0)
            return;
    }
    c_item_ptr_t resource;
    for (uint8_t* at = buffer.storage; at < buffer.end;) {
        zml_item_t* item = item_at(at);
        at += item->size();
        if (item->name_length()) {
            c_item_t* found = fetch(item->name(), fetch_loaded);
            resource.assign(found);
            if (is_font(found)) {
                bool listed = false;
                for (const c_item_ptr_t& used : used_fonts)
                    listed = listed || used.get() == found;
                if (!listed)
                    used_fonts.emplace_back(found);
            }
        }
        if (is_hidden(item))
            continue;
        c_item_t* r = resource.get();
        if (!r)
            continue;
        rect_t q = item->rect();
        tex_rect_t t = item->tex();
        if (is_glyph(item)) {
            if (!is_font(r))
                continue;
            q.offset(dx, dy);
            if (cs.clip_enabled && inside != 1 && !clip_textured_rect(q, cs.clip, t, true))
                continue;
            auto* font = static_cast<font_t*>(r->lock_data());
            if (!font)
                continue;
            const float position[4] = {q.left, q.right, q.top, q.bottom};
            const float texture[4] = {t.s0, t.s1, t.t0, t.t1};
            font_draw_glyph(*font, uint32_t(item->material_index()), pipeline, position, texture,
                            modulate_color(item->colour(), canvas_colour));
            r->unlock_data();
            continue;
        }
        if (cs.clip_enabled && inside == 0) {
            // Cut to the area the image was laid out in before the clip.
            const rect_t cell = item->cell();
            if (q.right > cell.right && q.width() > 0.0f) {
                const float f = (q.right - cell.right) / q.width();
                q.right = cell.right;
                t.s1 = t.s0 + std::fabs(t.s1 - t.s0) * (1.0f - f);
            }
            if (q.bottom < cell.bottom && q.height() > 0.0f) {
                const float f = (cell.bottom - q.bottom) / q.height();
                q.bottom = cell.bottom;
                t.t1 -= std::fabs(t.t1 - t.t0) * f;
            }
            q.offset(dx, dy);
            if (!clip_textured_rect(q, cs.clip, t, true))
                continue;
        } else {
            q.offset(dx, dy);
        }
        canvas_draw_quad(q, t, pipeline, r, item->colour());
    }
    for (c_item_ptr_t& used : used_fonts) {
        c_item_t* item = used.get();
        if (auto* font = static_cast<font_t*>(item->lock_data())) {
            font_flush(*font, pipeline);
            item->unlock_data();
        }
    }
    used_fonts.clear();
}

void zml_draw_and_reset(zml_buffer_t& buffer, render_pipeline_t* pipeline, float dx, float dy)
{
    zml_draw(buffer, pipeline, dx, dy);
    zml_reset_state();
}

}  // namespace zarel
