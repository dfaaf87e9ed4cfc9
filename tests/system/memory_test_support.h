// A memory server with a small pool of its own and a resource class whose
// items load a block of a size named by the item, filled with a pattern that
// shows whether the data survived a move.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/null_render_context.h"
#include "render/resource_unit.h"
#include "system/memory_server.h"
#include "system/message_handler.h"
#include "system/resource_loader.h"

namespace zarel::test {

// Items named "<anything>_<bytes>.sz" load that many bytes; other names fail.
class sized_u : public resource_unit_u {
    ZL_UNIT_CLASS(sized_u, resource_unit_u)

    bool load() override;
    void before_move(void* old_address, void* new_address) override;
    void after_move(void* old_address, void* new_address) override;
    void hw_load() override { context_hw_load(); }
    void hw_free() override { context_hw_free(); }

    static inline int loads = 0;
    // Every move announced, as (old, new), and whether the data had arrived
    // at the new address only after before_move.
    static inline std::vector<std::pair<void*, void*>> moves;
};

// A second class for the loader table.
class other_u : public resource_unit_u {
    ZL_UNIT_CLASS(other_u, resource_unit_u)
};

uint8_t pattern_byte(const std::string& name, uint32_t index);
void fill_pattern(const std::string& name, void* data, uint32_t size);
bool holds_pattern(const std::string& name, const void* data, uint32_t size);

// Writes every message to the error stream: what a death test reads.
struct stderr_handler_t : message_handler_t {
    void receive(const std::string& text, int) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

// A render context double: makes a handle for every item it is given.
struct fake_context_t : null_render_context_t {
    int loads = 0;
    int frees = 0;
    void hw_load(c_item_t* item) override;
    void hw_free(c_item_t* item) override;
};

class small_server_fixture : public testing::Test {
protected:
    static constexpr uint32_t pool_bytes = 64u << 10;

    void SetUp() override;
    void TearDown() override;

    memory_manager_t& mm() { return server_->manager(); }
    // mode 4 and up hand the caller a reference.
    c_item_t* get(const std::string& name, uint32_t mode = 1, uint32_t flags = 0);
    c_item_t* take(const std::string& name) { return get(name, 6); }

    std::unique_ptr<memory_server_t> server_;
    extension_loader_t sized_loader_{".sz", &sized_u::descriptor};
};

}  // namespace zarel::test
