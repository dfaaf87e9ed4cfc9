/*
 * Sets up and takes down what the unit text tests run on: a temporary folder mounted at "/data", a
 * handler that supplies textures by name, and a recorded log. Reading keeps the file and its load
 * context as members, so a test can inspect the units afterwards; writing returns the bytes
 * produced. Teardown checks that no tracked unit is left alive.
 */
#include "unit_text_fixture.h"

#include "system/log.h"
#include "zlcore/units/unit_attr_storage.h"

namespace zarel::test {

int tracked_u::alive = 0;

ZL_UNIT_ATTRIBUTES(tracked_u, "tracked",
    ZL_ATTR(n),
    ZL_ATTR(fail_load),
    ZL_ATTR(fail_prepare),
    ZL_ATTR(own),
    ZL_ATTR(own_a),
    ZL_ATTR(link),
    ZL_ATTR(link_a))

namespace {
// The cast checks nothing, so the attribute has to be a scalar texture tie of this unit's class.
resource_tie_t<texture_u>& tie_at(unit_base_t* unit, const unit_attribute_t* attribute)
{
    return unit_storage::member_at<resource_tie_t<texture_u>>(unit, attribute);
}
}  // namespace

bool texture_ties_t::get_resource_name(mstring_t& out, const unit_base_t* resource)
{
    // The map is keyed by name, so finding a name from a unit takes a search by address. An
    // unknown unit gives false and leaves out untouched.
    for (const auto& [name, texture] : textures)
        if (texture == resource)
            return out.assign_at(mstring_t::all_chars, string(name.c_str()), 0, 0);
    return false;
}

bool texture_ties_t::is_resource_unit(const unit_base_t* unit)
{
    // Null is accepted because a tie may be empty.
    return !unit || unit_class_is_kind_of(unit, &texture_u::descriptor);
}

void texture_ties_t::destroy_scalar(unit_base_t* unit, const unit_attribute_t* attribute)
{
    tie_at(unit, attribute).reset();
}

unit_base_t* texture_ties_t::obtain_resource(const char* name, unit_base_t*, const unit_attribute_t*)
{
    // Counted before the name is checked, so a failed request for "missing" counts too.
    ++obtained;
    if (std::string(name) == "missing")
        return nullptr;
    // A reference into the map: a new name first inserts null, and the assignment below fills that
    // entry. Later requests for the name get the same unit.
    texture_u*& texture = textures[name];
    if (!texture) {
        texture = static_cast<texture_u*>(unit_system_t::create_unit(system_, &texture_u::descriptor));
        // Ties count on the item, not on the unit, so the handler keeps its own reference to each
        // texture. With n at 0, the array grows to 1 and slot 0 is filled.
        uint32_t n = owned_.count();
        owned_.set_count(n + 1);
        owned_[n].assign(texture);
    }
    return texture;
}

void texture_ties_t::reclaim_resource(unit_base_t*, unit_base_t*, const unit_attribute_t*) { ++reclaimed; }

bool texture_ties_t::get_value_scalar(const unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t*& out)
{
    out = tie_at(const_cast<unit_base_t*>(unit), attribute).get();
    return true;
}

bool texture_ties_t::set_value_scalar(unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t* value)
{
    tie_at(unit, attribute).assign(static_cast<texture_u*>(value));
    return true;
}

void unit_text_fixture::SetUp()
{
    unit_fixture::SetUp();
    register_unit_type(bank, &tracked_u::descriptor);
    tracked_u::alive = 0;
    fs_startup();
    data_device = std::make_unique<native_device_t>(fs_io_system(), folder.path());
    fs_uberfs_device()->mount(data_device.get(), "/data", 100);
    // Installing hands over ownership; ties is only a way to reach the handler and is cleared at
    // teardown.
    ties = new texture_ties_t(system);
    install_resource_tie_handler(ties);
    log = std::make_unique<recording_handler_t>();
}

void unit_text_fixture::TearDown()
{
    // The context was built on the file pointer, so it goes first. Removing the handler releases
    // its textures before the base teardown runs the deferred queue, and the device is unmounted
    // before it is deleted.
    context.reset();
    file.reset();
    log.reset();
    install_resource_tie_handler(nullptr);
    ties = nullptr;
    fs_uberfs_device()->unmount(data_device.get());
    data_device.reset();
    fs_shutdown();
    unit_fixture::TearDown();
    // Has to follow the base teardown, which deletes the units still queued.
    EXPECT_EQ(tracked_u::alive, 0);
}

bool unit_text_fixture::read(const std::string& name)
{
    // Drops the old context before its file is replaced, and clears the log so that it covers this
    // read only.
    context.reset();
    log->messages.clear();
    const std::string path = "/data/" + name;
    file = fs_open_read(path.c_str());
    EXPECT_NE(file, nullptr) << path;
    // EXPECT_NE records a failure but goes on, so the null file has to be caught here; the context
    // then stays empty and root_count() gives 0.
    if (!file)
        return false;
    context = std::make_unique<unit_load_context_t>(file.get(), system, path.c_str());
    return read_unit_file(*context);
}

std::string unit_text_fixture::write_units(std::initializer_list<unit_base_t*> units, const std::string& name,
                                           bool* result)
{
    const std::string path = "/data/" + name;
    std::unique_ptr<file_t> out = fs_open_create(path.c_str());
    EXPECT_NE(out, nullptr);
    unit_save_t saver(out.get(), utm_owned_all_systems);
    for (unit_base_t* unit : units)
        saver.add(unit);
    bool written = saver.write();
    saver.clear();
    // Closes the file before its bytes are read back.
    out.reset();
    // A caller that passes result judges a failed write itself; otherwise the failure fails the
    // test and shows the log.
    if (result)
        *result = written;
    else
        EXPECT_TRUE(written) << log_text();
    return get(name);
}

bool unit_text_fixture::logged(const std::string& text) const
{
    // The text has to lie within a single message; one that spans two isn't found.
    for (const auto& m : log->messages)
        if (m.first.find(text) != std::string::npos)
            return true;
    return false;
}

std::string unit_text_fixture::log_text() const
{
    std::string text;
    for (const auto& m : log->messages)
        text += m.first + "\n";
    return text;
}

}  // namespace zarel::test
