// Scanner and parser of material files. Like the other render text formats
// the tables are built once from the grammar below; each parse has its own
// context.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/effect.h"
#include "render/effect_manager.h"
#include "render/material.h"
#include "render/substances.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "zlcore/parsing/lalr_table.h"
#include "zlcore/parsing/scan_rules.h"

namespace zarel {

namespace {

// Terminals: 0 is the end of input; the named tokens keep their order.
enum mat_terminal_t : int32_t {
    T_END = 0,
    TK_AMBIENT, TK_AUX, TK_COLOR, TK_DIFFUSE, TK_EMISSION, TK_FLOAT, TK_INT, TK_MATERIAL, TK_MATTER, TK_NOTFOUND,
    TK_NORMALMAP, TK_QUEUE_BIAS, TK_SHININESS, TK_TINT, TK_TINT_OPACITY, TK_ENV_FACTOR, TK_SPECULAR, TK_SPECULARMAP,
    TK_STRING, TK_SUBSTANCE, TK_TEXTURE, TK_TEXTURE_NAME,
    T_COLON, T_COMMA, T_EQUALS, T_OPEN_INDEX, T_CLOSE_INDEX, T_OPEN, T_CLOSE,
    // A character no rule accepts: no grammar rule takes it.
    T_UNKNOWN,
    terminal_count
};

// Numbered on from the terminals, so one number names one symbol of either kind.
enum mat_nonterminal_t : int32_t {
    N_MATERIAL = terminal_count, N_EFFECT_NAME, N_DEF, N_LINE, N_VEC4F, N_OPT_INDEX, N_INDEX, N_FNUM, N_INUM,
    symbol_count
};

// One entry for each production in mat_table, in the same order: R_TEXTURE is 4, and the texture
// line is the production at index 4. reduce() picks its action by this number, so a production
// added or moved there needs the same change here.
enum mat_rule_t : int32_t {
    R_MATERIAL, R_EFFECT_NAME, R_DEF_EMPTY, R_DEF_MORE,
    R_TEXTURE, R_TEXTURE_NAME, R_NORMALMAP, R_SPECULARMAP, R_DIFFUSE, R_AMBIENT, R_SPECULAR, R_EMISSION, R_SHININESS,
    R_TINT, R_TINT_OPACITY, R_ENV_FACTOR, R_QUEUE_BIAS, R_NOTFOUND, R_SUBSTANCE, R_MATTER, R_COLOR, R_AUX,
    R_VEC4, R_VEC3, R_VEC2, R_VEC1, R_OPT_INDEX_EMPTY, R_OPT_INDEX, R_INDEX, R_FNUM_INT, R_FNUM_FLOAT, R_INUM,
};

// Built on the first call and shared by later parses. N_DEF is right recursive: a line is acted on
// as soon as it is reduced, but its symbol stays on the parser's stack until the closing brace.
// The depth needed grows with the number of lines, so a very long material can end in a stack
// overflow.
const lalr_table_t& mat_table()
{
    static const lalr_table_t table = lalr_build(terminal_count, symbol_count, N_MATERIAL, {
        {N_MATERIAL, {TK_MATERIAL, T_COLON, N_EFFECT_NAME, T_OPEN, N_DEF, T_CLOSE}},
        {N_EFFECT_NAME, {TK_STRING}},
        {N_DEF, {}},
        {N_DEF, {N_LINE, N_DEF}},
        {N_LINE, {TK_TEXTURE, N_OPT_INDEX, T_COLON, TK_STRING}},
        {N_LINE, {TK_TEXTURE_NAME, N_OPT_INDEX, T_COLON, TK_STRING}},
        {N_LINE, {TK_NORMALMAP, N_OPT_INDEX, T_COLON, TK_STRING}},
        {N_LINE, {TK_SPECULARMAP, T_COLON, TK_STRING}},
        {N_LINE, {TK_DIFFUSE, T_COLON, N_VEC4F}},
        {N_LINE, {TK_AMBIENT, T_COLON, N_VEC4F}},
        {N_LINE, {TK_SPECULAR, T_COLON, N_VEC4F}},
        {N_LINE, {TK_EMISSION, T_COLON, N_VEC4F}},
        {N_LINE, {TK_SHININESS, T_COLON, N_FNUM}},
        {N_LINE, {TK_TINT, T_COLON, N_VEC4F}},
        {N_LINE, {TK_TINT_OPACITY, T_COLON, N_FNUM}},
        {N_LINE, {TK_ENV_FACTOR, T_COLON, N_VEC4F}},
        {N_LINE, {TK_QUEUE_BIAS, T_COLON, N_INUM}},
        {N_LINE, {TK_NOTFOUND}},
        {N_LINE, {TK_SUBSTANCE, T_COLON, TK_STRING}},
        {N_LINE, {TK_MATTER, T_COLON, TK_STRING}},
        {N_LINE, {TK_COLOR, N_OPT_INDEX, T_COLON, N_VEC4F}},
        {N_LINE, {TK_AUX, N_OPT_INDEX, T_COLON, N_VEC4F}},
        {N_VEC4F, {T_OPEN, N_FNUM, T_COMMA, N_FNUM, T_COMMA, N_FNUM, T_COMMA, N_FNUM, T_CLOSE}},
        {N_VEC4F, {T_OPEN, N_FNUM, T_COMMA, N_FNUM, T_COMMA, N_FNUM, T_CLOSE}},
        {N_VEC4F, {T_OPEN, N_FNUM, T_COMMA, N_FNUM, T_CLOSE}},
        {N_VEC4F, {T_OPEN, N_FNUM, T_CLOSE}},
        {N_OPT_INDEX, {}},
        {N_OPT_INDEX, {N_INDEX}},
        {N_INDEX, {T_OPEN_INDEX, N_INUM, T_CLOSE_INDEX}},
        {N_FNUM, {N_INUM}},
        {N_FNUM, {TK_FLOAT}},
        {N_INUM, {TK_INT}},
    });
    // Conflicts come from the grammar alone, so no material file can set this off; an edit to the
    // productions can.
    if (!table.conflicts.empty())
        ZL_FATAL("the material file grammar is not LALR(1)");
    return table;
}

// Negative, so they cannot meet a terminal, whose numbers start at 0. next() deals with them
// itself and the parser does not see them.
constexpr int32_t skip_newline = -1;
constexpr int32_t skip_blank = -2;
constexpr int32_t skip_comment = -3;

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

size_t digits_at(const uint8_t* p, const uint8_t* end)
{
    const uint8_t* start = p;
    while (p < end && is_digit(*p))
        ++p;
    return size_t(p - start);
}

size_t sign_at(const uint8_t* p, const uint8_t* end) { return p < end && (*p == '+' || *p == '-') ? 1 : 0; }

// Case-insensitive keyword; the scanner has no identifier rule, so a longer
// word is the keyword followed by whatever the next rules make of the rest.
template <const char* word>
size_t match_keyword(const uint8_t* at, const uint8_t* end)
{
    // Only the text is lowered, so `word` must be in lower case. On the text `Tint_opacity` the
    // word `tint` gives 4, and the 12 from `tint_opacity` beats it.
    size_t i = 0;
    for (; word[i]; ++i)
        if (at + i >= end || std::tolower(at[i]) != word[i])
            return 0;
    return i;
}

// A sign alone is no number: `-12` gives 3, `-` gives 0.
size_t match_int(const uint8_t* at, const uint8_t* end)
{
    const size_t sign = sign_at(at, end);
    const size_t digits = digits_at(at + sign, end);
    return digits ? sign + digits : 0;
}

// The length from the `e` on, or 0 when no digit follows, which leaves the `e` to the next token:
// `e-3` gives 3, `e+` gives 0.
size_t exponent_at(const uint8_t* p, const uint8_t* end)
{
    if (p >= end || (*p != 'e' && *p != 'E'))
        return 0;
    const size_t sign = sign_at(p + 1, end);
    const size_t digits = digits_at(p + 1 + sign, end);
    return digits ? 1 + sign + digits : 0;
}

// 1. and 1.5, .5, and an exponent after optional digits and fraction (1e5,
// 1.5e-3, e5), each with an optional sign.
size_t match_float(const uint8_t* at, const uint8_t* end)
{
    const size_t sign = sign_at(at, end);
    const uint8_t* p = at + sign;
    const size_t whole = digits_at(p, end);
    p += whole;
    size_t fraction = 0;
    bool point = false;
    if (p < end && *p == '.') {
        point = true;
        fraction = digits_at(p + 1, end);
        p += 1 + fraction;
    }
    if (point && !whole && !fraction)
        return 0;
    const size_t exponent = exponent_at(p, end);
    if (exponent)
        return size_t(p - at) + exponent;
    if (point)
        return size_t(p - at);
    // Plain digits are refused here and left to match_int. For `12.5` match_int gives 2 and this
    // gives 4, so the longer match makes it a float.
    return 0;
}

// Stepping two bytes over a backslash keeps an escaped quote from ending the string: `"a\"b"`
// gives 6. Without a closing quote the match runs to the end of the text. The first byte is read
// unchecked, so `at` must lie before `end`.
size_t match_string(const uint8_t* at, const uint8_t* end)
{
    if (*at != '"')
        return 0;
    const uint8_t* p = at + 1;
    while (p < end && *p != '"')
        p += (*p == '\\' && p + 1 < end) ? 2 : 1;
    return size_t((p < end ? p + 1 : end) - at);
}

size_t match_blank(const uint8_t* at, const uint8_t*) { return *at == ' ' || *at == '\t' || *at == '\r' ? 1 : 0; }

// Stops before the newline, which is left to its own rule so that the line gets counted.
size_t match_comment(const uint8_t* at, const uint8_t* end)
{
    if (*at != '#' && !(*at == '/' && at + 1 < end && at[1] == '/'))
        return 0;
    const uint8_t* p = at;
    while (p < end && *p != '\n')
        ++p;
    return size_t(p - at);
}

size_t match_any(const uint8_t*, const uint8_t*) { return 1; }

// Named arrays, because match_keyword takes its word as a template argument and a string literal
// cannot be one.
constexpr char kw_material[] = "material";
constexpr char kw_texture[] = "texture";
constexpr char kw_specularmap[] = "specularmap";
constexpr char kw_normalmap[] = "normalmap";
constexpr char kw_texture_name[] = "texture_name";
constexpr char kw_diffuse[] = "diffuse";
constexpr char kw_ambient[] = "ambient";
constexpr char kw_specular[] = "specular";
constexpr char kw_emission[] = "emission";
constexpr char kw_shininess[] = "shininess";
constexpr char kw_tint[] = "tint";
constexpr char kw_tint_opacity[] = "tint_opacity";
constexpr char kw_env_factor[] = "env_factor";
constexpr char kw_queue_bias[] = "queue_bias";
constexpr char kw_substance[] = "substance";
constexpr char kw_matter[] = "matter";
constexpr char kw_normalize[] = "normalize";
constexpr char kw_notfound[] = "notfound";
constexpr char kw_color[] = "color";
constexpr char kw_aux[] = "aux";

// The longest match has to win, so `texture` may stand before `texture_name`. Ties do occur: `:`
// is matched with length 1 both by its own rule and by match_any, so the catch-all has to stay at
// the end, after the rules it must not displace.
const scan_rule_t mat_rules[] = {
    {nullptr, match_keyword<kw_material>, TK_MATERIAL, 0},
    {nullptr, match_keyword<kw_texture>, TK_TEXTURE, 0},
    {nullptr, match_keyword<kw_specularmap>, TK_SPECULARMAP, 0},
    {nullptr, match_keyword<kw_normalmap>, TK_NORMALMAP, 0},
    {nullptr, match_keyword<kw_texture_name>, TK_TEXTURE_NAME, 0},
    {nullptr, match_keyword<kw_diffuse>, TK_DIFFUSE, 0},
    {nullptr, match_keyword<kw_ambient>, TK_AMBIENT, 0},
    {nullptr, match_keyword<kw_specular>, TK_SPECULAR, 0},
    {nullptr, match_keyword<kw_emission>, TK_EMISSION, 0},
    {nullptr, match_keyword<kw_shininess>, TK_SHININESS, 0},
    {nullptr, match_keyword<kw_tint>, TK_TINT, 0},
    {nullptr, match_keyword<kw_tint_opacity>, TK_TINT_OPACITY, 0},
    {nullptr, match_keyword<kw_env_factor>, TK_ENV_FACTOR, 0},
    {nullptr, match_keyword<kw_queue_bias>, TK_QUEUE_BIAS, 0},
    {nullptr, match_keyword<kw_substance>, TK_SUBSTANCE, 0},
    {nullptr, match_keyword<kw_matter>, TK_MATTER, 0},
    {nullptr, match_keyword<kw_normalize>, TK_NOTFOUND, 0},
    {nullptr, match_keyword<kw_notfound>, TK_NOTFOUND, 0},
    {nullptr, match_keyword<kw_color>, TK_COLOR, 0},
    {nullptr, match_keyword<kw_aux>, TK_AUX, 0},
    {nullptr, match_int, TK_INT, 0},
    {nullptr, match_float, TK_FLOAT, 0},
    {":", nullptr, T_COLON, 0},
    {",", nullptr, T_COMMA, 0},
    {"=", nullptr, T_EQUALS, 0},
    {"[", nullptr, T_OPEN_INDEX, 0},
    {"]", nullptr, T_CLOSE_INDEX, 0},
    {"{", nullptr, T_OPEN, 0},
    {"}", nullptr, T_CLOSE, 0},
    {nullptr, match_string, TK_STRING, 0},
    {nullptr, match_blank, skip_blank, 0},
    {"\n", nullptr, skip_newline, 0},
    {nullptr, match_comment, skip_comment, 0},
    {nullptr, match_any, T_UNKNOWN, 0},
};

// Strings live in a 256-byte token value: longer ones are cut.
constexpr size_t max_string = 255;
// With the terminating zero this fills the string_local_t<32> of a texture_names entry.
constexpr size_t max_texture_name = 31;

// Carries the value of a grammar symbol, and the symbol tells which field counts: `integer` for
// whole numbers and indices, `number` for N_FNUM, `vector` for N_VEC4F, `text` for strings. The
// other fields may hold leftovers and must not be relied on.
struct mat_value_t {
    // Wide enough that no number of the file wraps into a valid index.
    int64_t integer = 0;
    float number = 0.0f;
    uint32_t count = 0;
    float vector[4] = {};
    std::string text;
};

// Where an index may point: slots of the record's arrays.
struct index_range_t {
    const char* keyword;
    uint32_t limit;
};

// The state of one parse. lalr_parse calls next() for tokens and reduce() for finished rules, and
// both work on this object, so the line next() has reached serves the messages of reduce().
// Neither the name nor the text is copied; both must outlive it.
struct mat_context_t {
    mat_context_t(material_t& out, const char* material_name, const uint8_t* text, size_t length)
        : material(out), name(material_name), at(text), end(text + length)
    {
    }

    material_t& material;
    const char* name;
    const uint8_t* at;
    const uint8_t* end;
    // Counts the newlines scanned so far. The parser may read one token ahead before it reduces a
    // rule, so a message can give a later line than the one it is about.
    int32_t line = 1;

    int32_t next(mat_value_t& value)
    {
        for (;;) {
            const scan_match_t match = scan_longest(mat_rules, std::size(mat_rules), at, end);
            // match_any accepts whatever byte is left, so no rule matches only when the text is
            // used up.
            if (!match.rule)
                return T_END;
            const uint8_t* start = at;
            at += match.length;
            switch (match.rule->token) {
            case skip_newline:
                ++line;
                continue;
            case skip_blank:
            case skip_comment:
                continue;
            // The digits are copied out because strtoll needs a string that ends with the token.
            // Base 0 makes a leading zero octal: `010` gives 8.
            case TK_INT:
                // Saturates far outside every range the grammar's uses accept.
                value.integer = std::strtoll(std::string(start, start + match.length).c_str(), nullptr, 0);
                break;
            case TK_FLOAT:
                value.number = std::strtof(std::string(start, start + match.length).c_str(), nullptr);
                break;
            case TK_STRING:
                value.text = unescape(start, match.length);
                break;
            // The token is returned as well as logged, so the parse fails on it and does not pass
            // over the character.
            case T_UNKNOWN:
                log_error("unknown token : '%s' at line %d", std::string(1, char(*start)).c_str(), line);
                break;
            default:
                break;
            }
            return match.rule->token;
        }
    }

    // The match ends after the closing quote or at the end of the text; a
    // backslash takes the next character as it is.
    static std::string unescape(const uint8_t* start, size_t length)
    {
        std::string out;
        const uint8_t* stop = start + length;
        for (const uint8_t* p = start + 1; p < stop && *p != '"'; ++p) {
            if (*p == '\\' && p + 1 < stop)
                ++p;
            if (out.size() < max_string)
                out.push_back(char(*p));
        }
        return out;
    }

    // Indices come from the file: one outside its array is logged and the
    // line left out, never written.
    bool index_ok(const mat_value_t& index, const char* keyword, uint32_t limit) const
    {
        // Compared in 64 bits before a caller uses it as a slot: with a limit of 8, 4294967296 is
        // refused, though cut to 32 bits it would be slot 0.
        if (index.integer >= 0 && index.integer < int64_t(limit))
            return true;
        log_error("[material] Index %lld of '%s' is out of range 0-%u at line %d in file '%s'.",
                  static_cast<long long>(index.integer), keyword, limit - 1, line, name);
        return false;
    }

    // A leading slash marks a full path; anything else is taken from the material's own directory,
    // so `skin.tobj` in `/vehicle/truck/a.mat` becomes `/vehicle/truck/skin.tobj`. When the
    // material's name has no slash, the given name is used as it stands.
    std::string texture_path(const std::string& given) const
    {
        if (!given.empty() && given[0] == '/')
            return given;
        const char* slash = std::strrchr(name, '/');
        std::string path = slash ? std::string(name, size_t(slash - name) + 1) : std::string();
        path += given;
        if (path.size() > max_string)
            path.resize(max_string);
        return path;
    }

    // The slot takes a reference of its own, so the one from the request is released afterwards.
    // With no manager or no item the slot is emptied, and a texture set by an earlier line is let
    // go.
    static void load_texture(c_item_ptr_t& slot, const std::string& path)
    {
        c_item_t* texture = nullptr;
        if (memory_manager_t* manager = current_memory_manager()) {
            resource_request_t request;
            request.mode = 6;
            request.name = path.c_str();
            texture = manager->get_resource(request);
        }
        slot.assign(texture);
        if (texture)
            texture->release_reference();
    }

    // Runs once the effect name is reduced, before the lines of the body. An effect that is
    // missing or not live is replaced by the fallback; if that fails too, the link is set to null
    // and the parse still goes on.
    void set_effect(const std::string& effect_name)
    {
        effect_u* effect = effect_manager_get(effect_name.c_str());
        if (!effect || !effect->is_live()) {
            log_error("[material] Can not create effect '%s' - requested in material '%s'.", effect_name.c_str(),
                      name);
            effect = effect_manager_get("dry.void.fx");
            if (!effect || !effect->is_live()) {
                log_error("[material] Failed to obtain fallback effect 'dry.void.fx' too, expect a crash.");
                effect = nullptr;
            }
        }
        material.effect.assign(effect);
    }

    // The substances are needed just for the lookup, as the record keeps an index and no pointer.
    // An unknown name is logged and gives 0, the value a record starts with.
    void set_substance(const std::string& substance)
    {
        load_substances();
        const int32_t index = find_substance(substance.c_str());
        release_substances();
        if (index < 0) {
            log_error("[material] Unknown substance '%s' used in material '%s'.", substance.c_str(), name);
            material.substance = 0;
        } else {
            material.substance = uint32_t(index);
        }
    }

    static vec4_t vector_of(const mat_value_t& value)
    {
        return vec4_t{value.vector[0], value.vector[1], value.vector[2], value.vector[3]};
    }

    // `rhs` holds the values of the rule's right side, counted from 0: in `texture[2] : "a"` the
    // index is rhs[1] and the string rhs[3], with the keyword and the colon at 0 and 2. The answer
    // is true even after a refused index or an unknown name, so such a line costs a message and
    // not the whole material.
    bool reduce(int32_t rule, mat_value_t* rhs, mat_value_t& result)
    {
        switch (rule) {
        case R_EFFECT_NAME:
            set_effect(rhs[0].text);
            break;
        case R_TEXTURE:
            if (index_ok(rhs[1], "texture", material_texture_count))
                load_texture(material.textures[rhs[1].integer], texture_path(rhs[3].text));
            break;
        case R_NORMALMAP:
            if (index_ok(rhs[1], "normalmap", material_normal_map_count))
                load_texture(material.normal_maps[rhs[1].integer], texture_path(rhs[3].text));
            break;
        case R_SPECULARMAP:
            load_texture(material.specular_map, texture_path(rhs[2].text));
            break;
        case R_TEXTURE_NAME:
            if (index_ok(rhs[1], "texture_name", material_texture_count)) {
                // Cut only after the message, which so shows the longer name.
                // material_find_texture compares whole names, so a sampler of more than 31
                // characters does not match the stored one.
                std::string sampler = rhs[3].text;
                if (sampler.size() > max_texture_name) {
                    log_error("[material] texture_name '%s' too long to fit - requested in material '%s'.",
                              sampler.c_str(), name);
                    sampler.resize(max_texture_name);
                }
                material.texture_names[rhs[1].integer].assign_at(mstring_t::all_chars, sampler.c_str(), 0, 0);
            }
            break;
        case R_DIFFUSE:
            material.diffuse = vector_of(rhs[2]);
            break;
        case R_AMBIENT:
            material.ambient = vector_of(rhs[2]);
            break;
        case R_SPECULAR:
            material.specular = vector_of(rhs[2]);
            break;
        case R_EMISSION:
            material.emission = vector_of(rhs[2]);
            break;
        case R_SHININESS:
            material.shininess = rhs[2].number;
            break;
        case R_TINT:
            material.colours[material_colour_tint] = vector_of(rhs[2]);
            break;
        case R_TINT_OPACITY:
            material.colours[material_colour_tint_opacity] = vec4_t{rhs[2].number, 0.0f, 0.0f, 0.0f};
            break;
        case R_ENV_FACTOR:
            material.colours[material_colour_env_factor] = vector_of(rhs[2]);
            break;
        // A refused bias leaves the value already there, 0 unless an earlier line set it.
        case R_QUEUE_BIAS:
            if (rhs[2].integer < INT32_MIN || rhs[2].integer > INT32_MAX)
                log_error("[material] Queue bias %lld is out of range at line %d in file '%s'.",
                          static_cast<long long>(rhs[2].integer), line, name);
            else
                material.queue_bias = int32_t(rhs[2].integer);
            break;
        case R_NOTFOUND:
            material.not_found = 1;
            break;
        case R_SUBSTANCE:
        case R_MATTER:
            set_substance(rhs[2].text);
            break;
        // Reaches the whole array, so `color[0]` writes the same slot as `tint` and `color[3]` the
        // same as `aux[0]`; the later line wins.
        case R_COLOR:
            if (index_ok(rhs[1], "color", material_colour_count))
                material.colours[rhs[1].integer] = vector_of(rhs[3]);
            break;
        // Shifted past the three named colours: `aux[8]` goes to colours[11], the last of the 12.
        case R_AUX:
            if (index_ok(rhs[1], "aux", material_aux_count))
                material.colours[material_colour_aux0 + uint32_t(rhs[1].integer)] = vector_of(rhs[3]);
            break;
        case R_VEC4:
        case R_VEC3:
        case R_VEC2:
        case R_VEC1: {
            // The numbers stand between the brace and the commas, at rhs[1], rhs[3], rhs[5] and
            // rhs[7]. The result is cleared first, so components not given are 0: `{0.5, 1}` gives
            // (0.5, 1, 0, 0), even for a vector whose default ends in 1.
            const uint32_t count = rule == R_VEC4 ? 4 : rule == R_VEC3 ? 3 : rule == R_VEC2 ? 2 : 1;
            result = mat_value_t{};
            for (uint32_t i = 0; i < count; ++i)
                result.vector[i] = rhs[1 + 2 * i].number;
            break;
        }
        // A line without an index means slot 0: `texture : "a"` does the same as `texture[0] :
        // "a"`.
        case R_OPT_INDEX_EMPTY:
            result.integer = 0;
            break;
        case R_INDEX:
            result.integer = rhs[1].integer;
            break;
        case R_FNUM_INT:
            result.number = float(rhs[0].integer);
            break;
        // R_OPT_INDEX, R_FNUM_FLOAT and R_INUM end here with nothing done, which relies on
        // lalr_parse having put rhs[0] into `result` beforehand.
        default:
            break;
        }
        return true;
    }
};

}  // namespace

bool material_parse_text(material_t& material, const char* text, size_t length, const char* name)
{
    // texture_path searches the name with strrchr, which must not be given null.
    if (!name)
        name = "";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text ? text : "");
    mat_context_t context(material, name, bytes, text ? length : 0);
    const lalr_result_t result = lalr_parse<mat_value_t>(
        mat_table(), [&](mat_value_t& value) { return context.next(value); },
        [&](int32_t rule, mat_value_t* rhs, mat_value_t& out) { return context.reduce(rule, rhs, out); });
    if (result == lalr_accepted)
        return true;
    const char* message = result == lalr_stack_overflow ? "parser stack overflow" : "syntax error";
    log_error("[material] '%s' at line %d in file '%s'.", message, context.line, name);
    // What the lines before the error set, textures and effect included, is still in the record,
    // so the caller has to destroy it as material_u::load does.
    return false;
}

}  // namespace zarel
