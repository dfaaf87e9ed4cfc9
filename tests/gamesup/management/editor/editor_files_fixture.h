// The editor's graph fixture with files: the test's own folders mounted at
// "/home" and "/map", the undo snapshots' private folders made in the test's
// folder, a controller that makes roads and spawning prefabs, and a program
// tree whose "../../base/map" the saves and exports write into.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor_graph_fixture.h"
#include "ufs/fs.h"
#include "ufs/mount_profile.h"
#include "ufs/uberfs_device.h"

namespace zarel::test {

// A prefab that spawns one model item 1 m beside its first node, as the
// game's prefabs spawn theirs.
class spawning_prefab_u : public core_prefab_item_u {
    ZL_UNIT_CLASS(spawning_prefab_u, core_prefab_item_u)

    void create_spawn_items() override
    {
        core_ctrl_u* owner = controller();
        node_item_u* at = get_node(0);
        if (!owner || !at)
            return;
        const int32_t beside[3] = {at->position[0], at->position[1], at->position[2] + 256};
        node_item_u* node = owner->append_node(beside);
        owner_ptr_ret_t<test_item_u> made = create_default_unit<test_item_u>();
        test_item_u* item = owner->append_item(made);
        item->kind = KIT_model;
        item->item_flags = 0x80000000u;
        item->item_nodes.append_copy(item->item_nodes.count() - 1, link_ptr_t<node_item_u>(node));
        node->forward_item.assign(item);
        node->flags |= 1;
        spawned_items.emplace_back(item);
    }
};


class editor_files : public test::editor_graph {
public:
    void SetUp() override
    {
        editor_graph::SetUp();
        controller->makes_roads = true;
        register_unit_type(bank, &spawning_prefab_u::descriptor);
        controller->prefab_class = &spawning_prefab_u::descriptor;
        fs_startup();
        std::filesystem::create_directories(home.path() + "/h");
        std::filesystem::create_directories(home.path() + "/m");
        home_device = mount_fs_device(false, (home.path() + "/h").c_str(), FS_MOUNT_DIRECTORY, "/home", 10);
        map_device = mount_fs_device(false, (home.path() + "/m").c_str(), FS_MOUNT_DIRECTORY, "/map", 10);
        ASSERT_TRUE(home_device && map_device);
        // The snapshots' private folders are made in the test's folder.
        saved_tmpdir = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        setenv("TMPDIR", home.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_cwd[0])
            EXPECT_EQ(chdir(saved_cwd), 0);
        editor_graph::TearDown();
        if (uberfs_device_t* root = fs_uberfs_device()) {
            root->unmount(home_device.get());
            if (map_device)
                root->unmount(map_device.get());
        }
        home_device.reset();
        map_device.reset();
        fs_shutdown();
        if (saved_tmpdir.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    }
    // Straight roads along x through the nodes, each the next's start.
    std::vector<node_item_u*> chain(std::initializer_list<float> xs, float z = 0.0f)
    {
        std::vector<node_item_u*> made;
        for (float x : xs)
            made.push_back(node(x, z));
        for (size_t i = 0; i + 1 < made.size(); ++i) {
            road(made[i], made[i + 1], lanes_2);
            made[i]->flags |= 1;
        }
        return made;
    }
    spawning_prefab_u* spawning_prefab(node_item_u* a, node_item_u* b)
    {
        owner_ptr_ret_t<spawning_prefab_u> made = create_default_unit<spawning_prefab_u>();
        spawning_prefab_u* added = controller->append_item(made);
        added->set_node(0, a);
        added->set_node(1, b);
        a->forward_item.assign(added);
        b->forward_item.assign(added);
        a->flags |= 1;
        return added;
    }
    // The live items a prefab spawned.
    size_t spawned() const
    {
        size_t n = 0;
        for (uint32_t i = 0; i < controller->items.count(); ++i)
            n += controller->items.at(i) && (controller->items.at(i)->item_flags & 0x80000000u);
        return n;
    }
    size_t live_items(kdop_item_type_t kind = KIT_road) const
    {
        size_t n = 0;
        for (uint32_t i = 0; i < controller->items.count(); ++i)
            n += controller->items.at(i) && controller->items.at(i)->get_type() == kind;
        return n;
    }
    std::string home_file(const char* name) const { return home.path() + "/h/" + name; }
    // Exports write into "../../base/map", mounted at "/map" while they
    // write: the working folder becomes a program folder of a tree of the
    // test's own. Answers the base's map folder.
    std::string enter_program_tree()
    {
        std::filesystem::create_directories(home.path() + "/tree/bin/x64");
        std::filesystem::create_directories(home.path() + "/tree/base/map");
        EXPECT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
        EXPECT_EQ(chdir((home.path() + "/tree/bin/x64").c_str()), 0);
        // Nothing else answers for "/map" meanwhile.
        fs_uberfs_device()->unmount(map_device.get());
        map_device.reset();
        return home.path() + "/tree/base/map";
    }
    char saved_cwd[4096] = {};

    temp_folder_t home;
    std::unique_ptr<fs_device_t> home_device;
    std::unique_ptr<fs_device_t> map_device;
    std::string saved_tmpdir;
};

}  // namespace zarel::test
