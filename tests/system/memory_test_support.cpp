/*
 * Supplies the memory tests with items whose size comes from their name and whose bytes follow a
 * repeatable pattern, a render context double, and a fixture that owns a small server. Loading
 * fills an item with the pattern, which can be checked again wherever the data lies later. The
 * load and move records are static, so SetUp clears them for each test.
 */
#include "memory_test_support.h"

#include <cstring>

#include "system/resource_item.h"

namespace zarel::test {

ZL_UNIT_ATTRIBUTES(sized_u, "sized")
ZL_UNIT_ATTRIBUTES(other_u, "other")

uint8_t pattern_byte(const std::string& name, uint32_t index)
{
    // 7 * 256 is a multiple of 256, so without the last term the pattern would repeat every 256
    // bytes. With it, index 256 gives the byte of index 0 plus 1.
    return uint8_t(item_name_hash(name.c_str()) + index * 7u + (index >> 8));
}

void fill_pattern(const std::string& name, void* data, uint32_t size)
{
    auto* bytes = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = pattern_byte(name, i);
}

bool holds_pattern(const std::string& name, const void* data, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < size; ++i)
        if (bytes[i] != pattern_byte(name, i))
            return false;
    return true;
}

bool sized_u::load()
{
    ++loads;
    std::string name = item->name().c_str();
    size_t underscore = name.rfind('_');
    if (underscore == std::string::npos)
        return false;
    // For "/dumped_32.sz" the number starts after the last underscore and ends at the dot, giving
    // 32.
    unsigned long size = std::strtoul(name.c_str() + underscore + 1, nullptr, 10);
    void* data = item->alloc_data(uint32_t(size));
    if (!data)
        return false;
    fill_pattern(name, data, uint32_t(size));
    item->unlock_data();
    return true;
}

void sized_u::before_move(void* old_address, void* new_address) { moves.emplace_back(old_address, new_address); }

void sized_u::after_move(void* old_address, void* new_address)
{
    // The unit sees the item at its new place once the move is done.
    EXPECT_EQ(item->data, new_address);
    EXPECT_NE(old_address, new_address);
}

void fake_context_t::hw_load(c_item_t* item)
{
    ++loads;
    item->flags |= item_hw_valid;
    item->hw_handle = item;
}

void fake_context_t::hw_free(c_item_t* item)
{
    ++frees;
    item->flags &= ~uint32_t(item_hw_valid);
    item->hw_handle = nullptr;
}

void small_server_fixture::SetUp()
{
    sized_u::loads = 0;
    sized_u::moves.clear();
    server_ = std::make_unique<memory_server_t>(pool_bytes);
    ASSERT_TRUE(mm().register_loader(&sized_loader_));
}

void small_server_fixture::TearDown()
{
    // Unregistering needs a live server, and a test may have destroyed it already.
    if (server_ && sized_loader_.registered)
        mm().unregister_loader(&sized_loader_);
    // Left to the members' own destruction, sized_loader_ would go before server_.
    server_.reset();
}

c_item_t* small_server_fixture::get(const std::string& name, uint32_t mode, uint32_t flags)
{
    resource_request_t request;
    request.mode = mode;
    request.name = name.c_str();
    request.flags = flags;
    return mm().get_resource(request);
}

}  // namespace zarel::test
