// make_models <descriptions-folder> <out-folder>
//
// Turns every readable model description (*.json) below the first folder
// into the files it names below the second: a descriptor (.zmd), a geometry
// (.zmg), animations (.zma), a collision description (.zmc) and k-DOP trees
// (.btr). A description holds any of the sections
//
//   "descriptor": {"file", "materials", "looks", "variants",
//                  "material_paths": [[per material] per look],
//                  "parts": [[{"name", "type", "values" | "text"}] per part]}
//   "geometry":   {"file", "centre", "radius", "vertex_extra", "bones",
//                  "parts", "locators", "pieces"}
//   "animations": [{"file", "name", "length", "durations", "channel_bones",
//                   "keys": [[{key} per channel] per frame],
//                   "root_translations", "root_rotations"}]
//   "collision":  {"file", "looks", "variants", "materials",
//                  "physics_materials", "meshes", "variant_items"}
//   "kdop_trees": [{"file", "root": {"min", "max", "entries"} or
//                                   {"children": [node, node]}}]
//   "prefab":     {"file", "nodes", "curves", "signs", "lights", "spawn_points"}
//
// with the fields of model_file_writer.h (and for prefab descriptors, .ppd,
// those of prefab_desc_file.h; names are token texts) under the same names. Descriptions
// are read in name order and every file is laid out by the same code the
// engine's tests use, so the same descriptions always give the same bytes.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamesup/resource/kdop_tree_file.h"
#include "gamesup/world/prefab_desc_file.h"
#include "model/model_file_layout.h"
#include "model/model_file_writer.h"
#include "zlcore/units/token.h"

namespace {

using namespace zarel;
using json_t = rapidjson::Value;

// A description that cannot be laid out: the message names what and where.
struct bad_description_t : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Gives a pointer into the parsed document, or null when the key is absent, so optional and
// required fields can share one lookup. The pointer stays usable only while the document lives. A
// key whose value is JSON null still counts as present: "radius": null reaches the type check of
// the caller and fails there instead of taking the default.
const json_t* member(const json_t& object, const char* key)
{
    if (!object.IsObject())
        throw bad_description_t(std::string("expected an object holding '") + key + "'");
    auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// For sections that must be present even when they hold nothing: an empty list passes here, a
// missing key does not.
const json_t& required(const json_t& object, const char* key)
{
    const json_t* value = member(object, key);
    if (!value)
        throw bad_description_t(std::string("'") + key + "' is missing");
    return *value;
}

// A null fallback marks the text as required, while "" makes it optional with an empty default;
// the two must not be swapped. A present value of another type throws in both cases.
std::string text(const json_t& object, const char* key, const char* fallback = nullptr)
{
    const json_t* value = member(object, key);
    if (!value) {
        if (fallback)
            return fallback;
        throw bad_description_t(std::string("'") + key + "' is missing");
    }
    if (!value->IsString())
        throw bad_description_t(std::string("'") + key + "' must be a text");
    // The copy goes through a C string, so a text with an escaped zero character ends at that
    // character.
    return value->GetString();
}

// IsUint accepts integers from 0 to 4294967295. So -1, 4294967296 and 2.0 are all refused rather
// than rounded or wrapped.
uint32_t number(const json_t& value, const char* what)
{
    if (!value.IsUint())
        throw bad_description_t(std::string("'") + what + "' must be a whole number of 0 or more");
    return value.GetUint();
}

// The fallback stands in for an absent key alone; a present value of the wrong kind throws through
// the two-argument overload instead of being replaced.
uint32_t number(const json_t& object, const char* key, uint32_t fallback)
{
    const json_t* value = member(object, key);
    return value ? number(*value, key) : fallback;
}

// Whole numbers are accepted too, so 1 and 1.0 read alike. The value is narrowed to float, which
// may drop digits written in the description.
float real(const json_t& value, const char* what)
{
    if (!value.IsNumber())
        throw bad_description_t(std::string("'") + what + "' must be a number");
    return value.GetFloat();
}

float real(const json_t& object, const char* key, float fallback)
{
    const json_t* value = member(object, key);
    return value ? real(*value, key) : fallback;
}

// Hands back the value it was given, so callers can check and iterate in one expression. GetArray
// on a value that is no list would break a precondition of rapidjson, hence the check first.
const json_t& array(const json_t& value, const char* what)
{
    if (!value.IsArray())
        throw bad_description_t(std::string("'") + what + "' must be a list");
    return value;
}

// Calls convert once per element, in document order, and keeps that order in the result;
// read_prefab depends on this while it fills a second table from inside its converter. An absent
// key gives an empty vector, the same as an empty list.
template <typename T, typename F>
std::vector<T> list(const json_t& object, const char* key, F convert)
{
    std::vector<T> out;
    if (const json_t* value = member(object, key))
        for (const json_t& element : array(*value, key).GetArray())
            out.push_back(convert(element));
    return out;
}

std::vector<float> floats(const json_t& object, const char* key)
{
    return list<float>(object, key, [&](const json_t& v) { return real(v, key); });
}

// limit must not exceed the largest value of T, because the cast at the end would otherwise wrap
// silently. With T = uint8_t and limit 0xFF, 255 is kept and 256 throws instead of becoming 0.
template <typename T>
std::vector<T> whole_numbers(const json_t& object, const char* key, uint32_t limit)
{
    return list<T>(object, key, [&](const json_t& v) {
        const uint32_t value = number(v, key);
        if (value > limit)
            throw bad_description_t(std::string("a value of '") + key + "' is too large");
        return T(value);
    });
}

std::vector<std::string> texts(const json_t& object, const char* key)
{
    return list<std::string>(object, key, [&](const json_t& v) {
        if (!v.IsString())
            throw bad_description_t(std::string("'") + key + "' must hold texts");
        return std::string(v.GetString());
    });
}

// Fills a fixed array from an optional list of exactly its length.
template <size_t N>
void fixed(const json_t& object, const char* key, float (&out)[N])
{
    // An absent key leaves the array as the caller's struct initialised it, so the defaults come
    // from the source types and not from this reader.
    const json_t* value = member(object, key);
    if (!value)
        return;
    // The length must match exactly: for an array of three, a list of two or four numbers throws,
    // so no element is left half set or dropped.
    if (array(*value, key).Size() != N)
        throw bad_description_t(std::string("'") + key + "' must hold " + std::to_string(N) + " numbers");
    for (size_t i = 0; i < N; ++i)
        out[i] = real((*value)[rapidjson::SizeType(i)], key);
}

// Gathers the section in memory and compares nothing across fields, such as "materials" against
// the length of a "material_paths" row. Problems of that sort can be reported only by the writer,
// through the error text that lay_out passes on.
model_desc_source_t read_descriptor(const json_t& d)
{
    model_desc_source_t source;
    source.material_count = number(d, "materials", 0);
    source.looks = texts(d, "looks");
    source.variants = texts(d, "variants");
    if (const json_t* rows = member(d, "material_paths"))
        for (const json_t& row : array(*rows, "material_paths").GetArray()) {
            std::vector<std::string> paths;
            for (const json_t& path : array(row, "material_paths").GetArray()) {
                if (!path.IsString())
                    throw bad_description_t("'material_paths' must hold texts");
                paths.push_back(path.GetString());
            }
            source.material_paths.push_back(paths);
        }
    if (const json_t* parts = member(d, "parts"))
        for (const json_t& part : array(*parts, "parts").GetArray()) {
            // An empty inner list still adds a part without attributes, so the position of each
            // later part in the list is unchanged.
            std::vector<model_desc_source_t::attribute_t> attributes;
            for (const json_t& a : array(part, "parts").GetArray()) {
                model_desc_source_t::attribute_t attribute;
                attribute.name = text(a, "name");
                attribute.type = number(a, "type", 0);
                // "values" and "text" are both read whatever "type" says; the one that is absent
                // simply stays empty.
                attribute.values = whole_numbers<uint32_t>(a, "values", 0xFFFFFFFFu);
                attribute.text = text(a, "text", "");
                attributes.push_back(attribute);
            }
            source.parts.push_back(attributes);
        }
    return source;
}

// "parts" and "pieces" must be present, though they may be empty lists; "bones" and "locators" may
// be left out. List order matters, since bones, pieces and locators are referred to by number.
model_geom_source_t read_geometry(const json_t& g)
{
    model_geom_source_t source;
    fixed(g, "centre", source.centre);
    source.radius = real(g, "radius", 0);
    source.vertex_extra = number(g, "vertex_extra", 0);
    if (const json_t* bones = member(g, "bones"))
        for (const json_t& b : array(*bones, "bones").GetArray()) {
            // A parent precedes its children; 255 (the default) is a root.
            const uint32_t parent = number(b, "parent", zmg_root_parent);
            // The bone being read is not stored yet, so bones.size() is its own index. For the
            // third bone that is 2: parents 0 and 1 pass, while 2 (itself) or 3 (a later bone)
            // throws. This rules out cycles and lets a single forward pass meet parents first.
            if (parent != zmg_root_parent && parent >= source.bones.size())
                throw bad_description_t("bone " + std::to_string(source.bones.size()) + ": 'parent' " +
                                        std::to_string(parent) + " names no bone before it (255 for a root)");
            model_geom_source_t::bone_t bone;
            bone.name = text(b, "name");
            fixed(b, "rest", bone.rest);
            fixed(b, "inverse_bind", bone.inverse_bind);
            fixed(b, "scale_orientation", bone.scale_orientation);
            fixed(b, "rotation", bone.rotation);
            fixed(b, "translation", bone.translation);
            fixed(b, "scale", bone.scale);
            // Defaults to 1, unlike the other single numbers here, which default to 0.
            bone.scale_sign = real(b, "scale_sign", 1);
            bone.parent = uint8_t(parent);
            source.bones.push_back(bone);
        }
    // Inside a part, "pieces" and "locators" are counts that go with "first_piece" and
    // "first_locator"; on the section itself the same keys are the lists. A part with
    // "first_piece" 2 and "pieces" 3 thus names pieces 2, 3 and 4.
    for (const json_t& p : array(required(g, "parts"), "parts").GetArray()) {
        model_geom_source_t::part_t part;
        part.name = text(p, "name");
        part.first_piece = number(p, "first_piece", 0);
        part.piece_count = number(p, "pieces", 0);
        part.first_locator = number(p, "first_locator", 0);
        part.locator_count = number(p, "locators", 0);
        source.parts.push_back(part);
    }
    if (const json_t* locators = member(g, "locators"))
        for (const json_t& l : array(*locators, "locators").GetArray()) {
            model_geom_source_t::locator_t locator;
            locator.name = text(l, "name");
            fixed(l, "position", locator.position);
            fixed(l, "orientation", locator.orientation);
            locator.hookup = text(l, "hookup", "");
            source.locators.push_back(locator);
        }
    for (const json_t& p : array(required(g, "pieces"), "pieces").GetArray()) {
        model_geom_source_t::piece_t piece;
        piece.material = number(p, "material", 0);
        fixed(p, "centre", piece.centre);
        piece.radius = real(p, "radius", 0);
        // Each vertex stream is one flat list of numbers, and an absent stream stays empty. The
        // lengths of the streams are not compared with each other at this point.
        piece.positions = floats(p, "positions");
        piece.normals = floats(p, "normals");
        piece.texcoords = floats(p, "texcoords");
        piece.colors = whole_numbers<uint32_t>(p, "colors", 0xFFFFFFFFu);
        piece.second_colors = whole_numbers<uint32_t>(p, "second_colors", 0xFFFFFFFFu);
        piece.tangents = floats(p, "tangents");
        // Indices are stored in 16 bits, so 65535 is the highest one a piece can hold; a larger
        // one throws rather than pointing at another vertex.
        piece.indices = whole_numbers<uint16_t>(p, "indices", 0xFFFF);
        piece.influences = number(p, "influences", 0);
        piece.weight_sets = whole_numbers<uint16_t>(p, "weight_sets", 0xFFFF);
        piece.bone_indices = whole_numbers<uint8_t>(p, "bone_indices", 0xFF);
        piece.weights = whole_numbers<uint8_t>(p, "weights", 0xFF);
        source.pieces.push_back(piece);
    }
    return source;
}

// Keys arrive nested by frame and then channel but are stored in one flat list, frame after frame.
// Two frames of two channels give frame 0 channel 0, frame 0 channel 1, frame 1 channel 0, frame 1
// channel 1. Where frames hold equally many keys, a key sits at frame * channels + channel.
model_anim_source_t read_animation(const json_t& a)
{
    model_anim_source_t source;
    source.name = text(a, "name", "");
    source.length = real(a, "length", 0);
    source.durations = floats(a, "durations");
    source.channel_bones = whole_numbers<uint8_t>(a, "channel_bones", 0xFF);
    if (const json_t* frames = member(a, "keys"))
        for (const json_t& frame : array(*frames, "keys").GetArray())
            for (const json_t& k : array(frame, "keys").GetArray()) {
                // Made afresh for each key, so a field left out falls back to the initial value of
                // key_t and not to the value in the previous frame.
                model_anim_source_t::key_t key;
                fixed(k, "scale_orientation", key.scale_orientation);
                fixed(k, "rotation", key.rotation);
                fixed(k, "translation", key.translation);
                fixed(k, "scale", key.scale);
                source.keys.push_back(key);
            }
    source.root_translations = floats(a, "root_translations");
    source.root_rotations = floats(a, "root_rotations");
    return source;
}

// The position in the table is the number stored in the item: "box" gives 1 and "mesh" gives 5.
// Reordering the names would therefore change the output for existing descriptions.
uint32_t item_kind(const std::string& name)
{
    static const char* const kinds[] = {"", "box", "sphere", "capsule", "plane", "mesh"};
    // Starts at 1 so that the empty placeholder at 0 never matches; an empty kind is refused like
    // an unknown one.
    for (uint32_t kind = 1; kind < std::size(kinds); ++kind)
        if (name == kinds[kind])
            return kind;
    throw bad_description_t("unknown collision item kind '" + name + "'");
}

// Mind the names: "materials" is a count and goes to material_count, while the rows of
// "physics_materials" go to source.materials.
model_coll_source_t read_collision(const json_t& c)
{
    model_coll_source_t source;
    source.looks = texts(c, "looks");
    source.variants = texts(c, "variants");
    source.material_count = number(c, "materials", 0);
    if (const json_t* rows = member(c, "physics_materials"))
        for (const json_t& row : array(*rows, "physics_materials").GetArray()) {
            std::vector<uint32_t> values;
            for (const json_t& value : array(row, "physics_materials").GetArray())
                values.push_back(number(value, "physics_materials"));
            source.materials.push_back(values);
        }
    if (const json_t* meshes = member(c, "meshes"))
        for (const json_t& m : array(*meshes, "meshes").GetArray())
            source.meshes.push_back({floats(m, "vertices"), whole_numbers<uint16_t>(m, "indices", 0xFFFF)});
    if (const json_t* variants = member(c, "variant_items"))
        for (const json_t& stream : array(*variants, "variant_items").GetArray()) {
            std::vector<model_coll_source_t::item_t> items;
            for (const json_t& i : array(stream, "variant_items").GetArray()) {
                model_coll_source_t::item_t item;
                // The kind is the one required field of an item. The others are read alike for all
                // kinds, and those left out keep their defaults, so a sphere needs no "plane" and
                // a box no "radius".
                item.kind = item_kind(text(i, "kind"));
                item.material = number(i, "material", 0);
                item.value = real(i, "value", 0);
                fixed(i, "position", item.position);
                fixed(i, "orientation", item.orientation);
                fixed(i, "extent", item.extent);
                item.radius = real(i, "radius", 0);
                fixed(i, "plane", item.plane);
                item.mesh = number(i, "mesh", 0);
                items.push_back(item);
            }
            source.variant_items.push_back(items);
        }
    return source;
}

// The descriptions are ours and shallow; recursion follows them.
kdop_tree_source_t read_tree_node(const json_t& n)
{
    kdop_tree_source_t node;
    // The presence of "children" alone decides the kind of node, even if the list is empty. "min",
    // "max" and "entries" on such a node are then ignored.
    if (const json_t* children = member(n, "children")) {
        // Set here only; a leaf returns with the flag as kdop_tree_source_t initialises it.
        node.leaf = false;
        for (const json_t& child : array(*children, "children").GetArray())
            node.children.push_back(read_tree_node(child));
        return node;
    }
    fixed(n, "min", node.min);
    fixed(n, "max", node.max);
    node.entries = whole_numbers<uint32_t>(n, "entries", 0xFFFFFFFFu);
    return node;
}

// An absent or empty name skips the conversion and yields the value of a default token; any other
// text must convert, or the description is refused.
uint64_t name_token(const json_t& object, const char* key)
{
    const std::string name = text(object, key, "");
    token_t token;
    if (!name.empty() && !token_t::from_string(name.c_str(), token))
        throw bad_description_t("'" + name + "' is no name");
    return token.value;
}

template <size_t N>
void curve_indices(const json_t& object, const char* key, int32_t (&out)[N])
{
    // Looser than fixed(): a list may be shorter than the array, and the remaining slots keep
    // their initial values. A list of two sets out[0] and out[1] and leaves the rest.
    const json_t* value = member(object, key);
    if (!value)
        return;
    if (array(*value, key).Size() > N)
        throw bad_description_t(std::string("'") + key + "' holds more than " + std::to_string(N) + " curves");
    for (rapidjson::SizeType i = 0; i < value->Size(); ++i) {
        // Signed on purpose of the target type: a negative index such as -1 is stored as written,
        // where number() would refuse it.
        if (!(*value)[i].IsInt())
            throw bad_description_t(std::string("'") + key + "' must hold whole numbers");
        out[i] = (*value)[i].GetInt();
    }
}

prefab_file::contents_t read_prefab(const json_t& p)
{
    prefab_file::contents_t out;
    // A node's "terrain_edge" points ({"position", "normal"}) follow the
    // earlier nodes' in the edge table and give its terrain point count.
    out.nodes = list<prefab_file::node_t>(p, "nodes", [&out](const json_t& n) {
        prefab_file::node_t node;
        node.flags = number(n, "flags", 0);
        node.terrain_points = number(n, "terrain_points", 0);
        const std::vector<prefab_file::edge_t> edges =
            list<prefab_file::edge_t>(n, "terrain_edge", [](const json_t& e) {
                prefab_file::edge_t edge;
                fixed(e, "position", edge.position);
                fixed(e, "normal", edge.normal);
                return edge;
            });
        // Listed points override a "terrain_points" number: three points with "terrain_points" 5
        // give 3. Without a list the number stands as given.
        if (!edges.empty())
            node.terrain_points = uint32_t(edges.size());
        out.edges.insert(out.edges.end(), edges.begin(), edges.end());
        fixed(n, "position", node.position);
        fixed(n, "direction", node.direction);
        curve_indices(n, "entry_curves", node.entry_curves);
        curve_indices(n, "exit_curves", node.exit_curves);
        return node;
    });
    out.curves = list<prefab_file::curve_t>(p, "curves", [](const json_t& c) {
        prefab_file::curve_t curve;
        curve.name = name_token(c, "name");
        curve.flags = number(c, "flags", 0);
        curve.end_node_mask = number(c, "end_node_mask", 0);
        fixed(c, "start", curve.start);
        fixed(c, "end", curve.end);
        fixed(c, "start_direction", curve.start_direction);
        fixed(c, "end_direction", curve.end_direction);
        curve.length = real(c, "length", 0.0f);
        curve_indices(c, "next", curve.next);
        curve_indices(c, "previous", curve.previous);
        // The counts are read from their own keys and not derived from the "next" and "previous"
        // lists, so a description has to state them; left out, they are 0 even when curves are
        // listed.
        curve.next_count = number(c, "next_count", 0);
        curve.previous_count = number(c, "previous_count", 0);
        return curve;
    });
    out.signs = list<prefab_file::sign_t>(p, "signs", [](const json_t& s) {
        prefab_file::sign_t sign;
        sign.name = name_token(s, "name");
        fixed(s, "position", sign.position);
        fixed(s, "rotation", sign.rotation);
        sign.model = name_token(s, "model");
        return sign;
    });
    out.lights = list<prefab_file::light_t>(p, "lights", [](const json_t& l) {
        prefab_file::light_t light;
        fixed(l, "position", light.position);
        fixed(l, "rotation", light.rotation);
        light.node = number(l, "node", 0);
        return light;
    });
    out.spawn_points = list<prefab_file::spawn_point_t>(p, "spawn_points", [](const json_t& s) {
        prefab_file::spawn_point_t point;
        fixed(s, "position", point.position);
        fixed(s, "orientation", point.orientation);
        point.type = number(s, "type", 0);
        return point;
    });
    return out;
}

// The descriptor is written only when the engine's own check takes it.
bool write_prefab(const prefab_file::contents_t& contents, std::vector<uint8_t>& bytes, std::string& error)
{
    // Wraps write and check in the same shape as the other writers, so that lay_out can call it.
    // The bytes are filled even when the check fails; lay_out throws in that case before anything
    // is saved.
    bytes = prefab_file::write(contents);
    return prefab_file::check(bytes.data(), bytes.size(), error);
}

// The path of "file" below the output folder: a leading "/" names the
// folder's root, and no part may be "..", which would leave the folder.
std::filesystem::path output_path(const std::filesystem::path& out_folder, const std::string& file)
{
    // Drops the root, so "/models/a.zmd" becomes "models/a.zmd". Without this step, joining an
    // absolute path with operator/ would discard the output folder altogether.
    const std::filesystem::path relative = std::filesystem::path(file).relative_path();
    // Compares whole path components, so a name like "a..b" passes, while "a/../b" is refused even
    // though it would stay inside.
    for (const std::filesystem::path& part : relative)
        if (part == "..")
            throw bad_description_t("'file' " + file + " leaves the output folder");
    // A trailing slash, as in "models/", leaves an empty filename and is refused, as is an empty
    // text.
    if (relative.empty() || !relative.has_filename())
        throw bad_description_t("'file' " + file + " names no file");
    return out_folder / relative;
}

void save(const std::filesystem::path& out_folder, const std::string& file, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path path = output_path(out_folder, file);
    // Must come before the stream is opened, since opening a file does not create its folders.
    // Folders that already exist are left alone.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One test covers opening and writing: a stream that failed to open ignores the write and
    // stays in its failed state. An existing file is replaced.
    if (!stream)
        throw bad_description_t("cannot write " + path.string());
}

// Joins a filled source to its writer, which may be any callable taking (source, bytes, error) and
// returning bool. Saving comes after a successful layout, so a refused section leaves its output
// file untouched. "file" is required and is read from the same section as the data.
template <typename S, typename W>
void lay_out(const std::filesystem::path& out_folder, const json_t& section, S source, W writer)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writer(source, bytes, error))
        throw bad_description_t(text(section, "file") + ": " + error);
    save(out_folder, text(section, "file"), bytes);
}

// Each section is laid out and saved before the next one is read, so files from earlier sections
// remain on disk when a later section throws. Keys not looked up here are ignored.
void convert(const std::filesystem::path& description, const std::filesystem::path& out_folder)
{
    std::ifstream stream(description, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened gives an empty text, which then fails as a parse
    // error.
    const std::string json((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    rapidjson::Document document;
    document.Parse(json.c_str());
    // Has to precede the lookups, as the document holds no usable tree after a failed parse. Valid
    // JSON whose top level is not an object passes here and is refused by the first member() call.
    if (document.HasParseError())
        throw bad_description_t(std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at byte " +
                                std::to_string(document.GetErrorOffset()));
    if (const json_t* d = member(document, "descriptor"))
        lay_out(out_folder, *d, read_descriptor(*d), write_model_desc);
    if (const json_t* g = member(document, "geometry"))
        lay_out(out_folder, *g, read_geometry(*g), write_model_geom);
    // Animations and k-DOP trees are lists in which each element names its own output file; the
    // other sections give one file each.
    if (const json_t* animations = member(document, "animations"))
        for (const json_t& a : array(*animations, "animations").GetArray())
            lay_out(out_folder, a, read_animation(a), write_model_anim);
    if (const json_t* c = member(document, "collision"))
        lay_out(out_folder, *c, read_collision(*c), write_model_coll);
    if (const json_t* trees = member(document, "kdop_trees"))
        for (const json_t& t : array(*trees, "kdop_trees").GetArray())
            lay_out(out_folder, t, read_tree_node(required(t, "root")), write_kdop_tree);
    if (const json_t* p = member(document, "prefab"))
        lay_out(out_folder, *p, read_prefab(*p), write_prefab);
}

}  // namespace

// Exits with 2 for wrong usage, 1 for a failure and 0 when all descriptions were converted, which
// includes a folder holding none.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_models <descriptions-folder> <out-folder>\n");
        return 2;
    }
    std::vector<std::filesystem::path> descriptions;
    std::error_code failure;
    // Given an error code, the constructor reports an unreadable folder through it instead of
    // throwing and yields the end iterator. The loop body is then skipped and the test below
    // reports the failure.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1], failure))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            descriptions.push_back(entry.path());
    if (failure) {
        std::fprintf(stderr, "make_models: cannot read %s: %s\n", argv[1], failure.message().c_str());
        return 1;
    }
    // Directory iteration has no specified order. Sorting fixes which description is written last
    // when two name the same output file, and which failure is met first.
    std::sort(descriptions.begin(), descriptions.end());
    for (const auto& description : descriptions) {
        try {
            // The first description that fails ends the run; outputs already written stay, and
            // later descriptions are not read.
            convert(description, argv[2]);
        } catch (const bad_description_t& error) {
            std::fprintf(stderr, "make_models: %s: %s\n", description.string().c_str(), error.what());
            return 1;
        }
    }
    return 0;
}
