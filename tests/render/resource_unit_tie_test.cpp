/*
 * Tests how unit attributes that point at texture objects keep reference counts on the resource
 * items behind them. A small unit class with one tie and a list of ties is driven through the
 * installed tie handler, through the general attribute functions, by cloning and through unit
 * files. Obtaining a resource by name creates an item with no references; tying it adds one, and
 * dropping the last one removes the item, since it was never loaded. The tests therefore check
 * both the counts and whether the manager still finds the name. The handler has to be installed
 * before units are tied and stay until they are destroyed.
 */
#include "render/resource_unit_tie.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "render/texture_object.h"
#include "support/temp_folder.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_attr_access.h"
#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_proxy.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {

// A unit that ties texture objects, one and a list.
class tie_holder_u : public unit_t {
    ZL_UNIT_CLASS(tie_holder_u, unit_t)

    resource_tie_t<r_texobj_u> texture;
    // Each slot counts on its own, so an item tied in three slots holds three references; a slot
    // may also be null.
    resource_tie_array_t<r_texobj_u> layers;
};

// The attribute names given here are the ones the fixture looks up and the ones a unit file has to
// use.
ZL_UNIT_ATTRIBUTES(tie_holder_u, "tie_holder", ZL_ATTR(texture), ZL_ATTR(layers))

namespace {

// Passed as an index to append_value it means the end of the list.
constexpr uint32_t all_bits = 0xFFFFFFFFu;

class resource_unit_tie_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(256u << 10);
        ASSERT_TRUE(server_->manager().register_loader(&loader_));
        // The bank is filled after the system is created on it, but before any unit is made or
        // read.
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        register_unit_type(bank_, &tie_holder_u::descriptor);
        register_unit_type(bank_, &unit_proxy_u::descriptor);
        // From here on ties are handled by the render version, which works on item references.
        installer_ = std::make_unique<resource_tie_installer_t>();
        texture_ = find_unit_attribute(&tie_holder_u::descriptor, "texture");
        layers_ = find_unit_attribute(&tie_holder_u::descriptor, "layers");
    }
    void TearDown() override
    {
        // Units waiting for destruction still hold ties, so they have to go while the handler, the
        // unit system and the server exist. The items are flushed after that, and the loader is
        // unregistered before the server is destroyed.
        run_deferred_unit_destruction();
        installer_.reset();
        install_resource_tie_handler(nullptr);
        set_default_unit_system(nullptr);
        delete system_;
        server_->manager().flush(nullptr);
        server_->manager().unregister_loader(&loader_);
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    // Asks for the handler on each call, because it can be swapped in the middle of a test.
    unit_resource_tie_t& ties() { return *get_resource_tie_handler(); }
    // A texture object item made by name and not loaded, as a unit file
    // obtains it.
    r_texobj_u* obtain(const char* name)
    {
        // The result has no reference yet. It stays in the manager until its last tie is dropped
        // or it is given to reclaim_resource.
        return static_cast<r_texobj_u*>(ties().obtain_resource(name, nullptr, texture_));
    }
    static uint32_t refs(r_texobj_u* unit) { return unit->get_item()->reference_count(); }
    tie_holder_u* make() { return static_cast<tie_holder_u*>(unit_system_t::create_unit(system_, &tie_holder_u::descriptor)); }
    // Joins the names without a separator; each begins with a slash, so they stay readable, and an
    // empty slot adds "null".
    std::string layer_names(tie_holder_u* holder)
    {
        std::string out;
        for (uint32_t i = 0; i < holder->layers.count(); ++i)
            out += holder->layers.at(i) ? holder->layers.at(i)->get_item()->name().c_str() : "null";
        return out;
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    extension_loader_t loader_{".tobj", &r_texobj_u::descriptor};
    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    std::unique_ptr<resource_tie_installer_t> installer_;
    const unit_attribute_t* texture_ = nullptr;
    const unit_attribute_t* layers_ = nullptr;
};

TEST_F(resource_unit_tie_test, the_installer_swaps_the_handler)
{
    // typeid looks at the object behind the reference, so it tells the render handler from the
    // base class it derives from.
    EXPECT_EQ(typeid(ties()), typeid(resource_unit_tie_t));
    installer_.reset();
    EXPECT_EQ(typeid(ties()), typeid(unit_resource_tie_t));
    // The free functions have the same effect as the installer object, which is already gone here;
    // resetting it again in TearDown does nothing.
    install_render_resource_ties();
    EXPECT_EQ(typeid(ties()), typeid(resource_unit_tie_t));
    uninstall_render_resource_ties();
    EXPECT_EQ(typeid(ties()), typeid(unit_resource_tie_t));
}

TEST_F(resource_unit_tie_test, resource_units_and_proxies_are_resources)
{
    r_texobj_u* texture = obtain("/t/a.tobj");
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->get_item()->has_flag(item_memory_valid));
    EXPECT_EQ(refs(texture), 0u);
    unit_base_t* proxy = unit_system_t::create_unit(system_, &unit_proxy_u::descriptor);
    tie_holder_u* holder = make();
    // Null passes as a resource because a tie may be empty.
    EXPECT_TRUE(ties().is_resource_unit(nullptr));
    EXPECT_TRUE(ties().is_resource_unit(texture));
    EXPECT_TRUE(ties().is_resource_unit(proxy));
    EXPECT_FALSE(ties().is_resource_unit(holder));
    // A proxy stands in only until it is bound: it cannot be tied itself.
    EXPECT_FALSE(ties().set_value_scalar(holder, texture_, proxy));
    EXPECT_EQ(holder->texture.get(), nullptr);

    // Names are asked of tied resources, as the writer does.
    EXPECT_TRUE(ties().set_value_scalar(holder, texture_, texture));
    string_dyn_t name;
    EXPECT_TRUE(ties().get_resource_name(name, texture));
    EXPECT_STREQ(name.c_str(), "/t/a.tobj");
    EXPECT_EQ(refs(texture), 1u);
    // Destroying the holder drops the single reference to the item. It has no data to keep, so the
    // manager no longer finds it.
    destroy_unit(holder);
    destroy_unit(proxy);
    EXPECT_EQ(server_->manager().find_item("/t/a.tobj"), nullptr);

    // An item nobody ties is released by reclaiming it.
    r_texobj_u* untied = obtain("/t/b.tobj");
    ASSERT_NE(server_->manager().find_item("/t/b.tobj"), nullptr);
    // Nothing ever counted this item, so no drop could release it; reclaiming is what removes it.
    ties().reclaim_resource(untied, nullptr, texture_);
    EXPECT_EQ(server_->manager().find_item("/t/b.tobj"), nullptr);
}

// A scalar tie counts its item once, however often it is set, and copies and
// drops go through the item's count.
TEST_F(resource_unit_tie_test, scalar_ties_count_their_item)
{
    r_texobj_u* texture = obtain("/t/a.tobj");
    tie_holder_u* holder = make();
    EXPECT_TRUE(set_attribute_value(holder, texture_, static_cast<unit_base_t*>(texture)));
    // Setting the same unit again has to leave the count at 1. If the old tie were dropped before
    // the new one was counted, the count would touch 0 and the item would be gone.
    EXPECT_TRUE(set_attribute_value(holder, texture_, static_cast<unit_base_t*>(texture)));
    EXPECT_EQ(refs(texture), 1u);
    unit_base_t* read = nullptr;
    EXPECT_TRUE(get_attribute_value(holder, texture_, read));
    EXPECT_EQ(read, texture);

    // The clone ties the same item and not a copy of it, so the count goes from 1 to 2 and back
    // when the clone is destroyed.
    auto* copy = static_cast<tie_holder_u*>(holder->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->texture.get(), texture);
    EXPECT_EQ(refs(texture), 2u);
    destroy_unit(copy);
    EXPECT_EQ(refs(texture), 1u);

    // The last drop releases the item, which has no data and so goes.
    EXPECT_TRUE(set_attribute_value(holder, texture_, nullptr));
    EXPECT_EQ(server_->manager().find_item("/t/a.tobj"), nullptr);
    destroy_unit(holder);
}

TEST_F(resource_unit_tie_test, array_ties_insert_remove_and_copy)
{
    r_texobj_u* a = obtain("/a.tobj");
    r_texobj_u* b = obtain("/b.tobj");
    r_texobj_u* c = obtain("/c.tobj");
    tie_holder_u* holder = make();
    unit_resource_tie_t& t = ties();
    // The index -1 means the last element, and an empty list has none.
    EXPECT_FALSE(t.remove_value(holder, layers_, -1));
    EXPECT_TRUE(t.append_value(holder, layers_, all_bits, a));
    EXPECT_TRUE(t.append_value(holder, layers_, all_bits, c));
    // Append places the value behind the given index: a, c becomes a, b, c.
    EXPECT_TRUE(t.append_value(holder, layers_, 0, b));
    EXPECT_EQ(layer_names(holder), "/a.tobj/b.tobj/c.tobj");
    // With three elements the last index is 2, so 3 is refused by append and prepend alike.
    EXPECT_FALSE(t.append_value(holder, layers_, 3, a));
    EXPECT_FALSE(t.prepend_value(holder, layers_, 3, a));
    // Prepend places the value in front of the index: c, a, b, c. Setting slot 3 to null then
    // takes one of the two references to c away, leaving c, a, b, null.
    EXPECT_TRUE(t.prepend_value(holder, layers_, 0, c));
    EXPECT_TRUE(t.set_value_element(holder, layers_, 3, nullptr));
    EXPECT_FALSE(t.set_value_element(holder, layers_, 4, a));
    EXPECT_EQ(layer_names(holder), "/c.tobj/a.tobj/b.tobj" "null");
    // Three calls with a were refused above, and none of them may leave a reference behind.
    EXPECT_EQ(refs(a), 1u);
    EXPECT_EQ(refs(c), 1u);

    uint32_t count = 0;
    EXPECT_TRUE(t.get_size(holder, layers_, count));
    EXPECT_EQ(count, 4u);
    unit_base_t* element = nullptr;
    EXPECT_TRUE(t.get_value_element(holder, layers_, 1, element));
    EXPECT_EQ(element, a);
    EXPECT_FALSE(t.get_value_element(holder, layers_, 4, element));
    // Reading the whole list keeps empty slots, so positions match those of the attribute.
    array_dyn_t<unit_base_t*> all;
    EXPECT_TRUE(t.get_value_array(holder, layers_, all));
    ASSERT_EQ(all.count(), 4u);
    EXPECT_EQ(all[0], c);
    EXPECT_EQ(all[3], nullptr);

    // Removing index 1 leaves c, b, null and drops the last reference to a. Removing -1 then takes
    // the null, so the list is c, b and index 2 is out of range.
    EXPECT_TRUE(t.remove_value(holder, layers_, 1));
    EXPECT_TRUE(t.remove_value(holder, layers_, -1));
    EXPECT_FALSE(t.remove_value(holder, layers_, 2));
    EXPECT_EQ(layer_names(holder), "/c.tobj/b.tobj");
    EXPECT_EQ(server_->manager().find_item("/a.tobj"), nullptr);

    // A copy of three ties on one item adds three references to it.
    EXPECT_TRUE(t.set_value_element(holder, layers_, 0, b));
    EXPECT_TRUE(t.append_value(holder, layers_, all_bits, b));
    // Growing the list may move its ties, but must not change their counts.
    EXPECT_TRUE(t.request_capacity(holder, layers_, 16));
    EXPECT_EQ(refs(b), 3u);
    auto* copy = static_cast<tie_holder_u*>(holder->clone());
    EXPECT_EQ(refs(b), 6u);
    destroy_unit(copy);
    destroy_unit(holder);
    EXPECT_EQ(server_->manager().find_item("/b.tobj"), nullptr);
    EXPECT_EQ(server_->manager().find_item("/c.tobj"), nullptr);
}

// A unit file names its texture objects; they are tied as read, written back
// by name and released with the units.
TEST_F(resource_unit_tie_test, unit_files_read_and_write_ties_by_name)
{
    // Repeated "layers[]:" entries are appended in file order, and null fills a slot of its own.
    folder_.put("data/h.kul",
                "KulNunit { tie_holder : h { texture: \"/t/a.tobj\" layers[]: \"/t/b.tobj\" layers[]: null "
                "layers[]: \"/t/a.tobj\" } }");
    owner_ptr_t<tie_holder_u> holder(load_unit_tree<tie_holder_u>("/data/h.kul"));
    ASSERT_NE(holder.get(), nullptr);
    ASSERT_NE(holder->texture.get(), nullptr);
    // The count is 2 because the file names this item twice, as the texture and as the third
    // layer.
    EXPECT_EQ(refs(holder->texture.get()), 2u);
    EXPECT_EQ(layer_names(holder.get()), "/t/b.tobj" "null" "/t/a.tobj");

    ASSERT_TRUE(save_unit_tree("/data/out.kul", holder.get()));
    const std::string text = test::read_text_file(folder_ / "data/out.kul");
    // Looks for fragments and not the whole text, so spacing and order in the written file are
    // free to change. The null has to be written as well, or the later layers would move up when
    // read back.
    EXPECT_NE(text.find("texture: \"/t/a.tobj\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"/t/b.tobj\""), std::string::npos) << text;
    EXPECT_NE(text.find("null"), std::string::npos) << text;

    holder.reset();
    // Dropping the owner may just queue the unit, so the queue is run before the items are looked
    // up.
    run_deferred_unit_destruction();
    EXPECT_EQ(server_->manager().find_item("/t/a.tobj"), nullptr);
    EXPECT_EQ(server_->manager().find_item("/t/b.tobj"), nullptr);
}

}  // namespace
}  // namespace zarel
