// The shipped ground surface effects and the blends made between them:
// every name resolves through the effect manager and builds for the
// context's path, the sample road materials are weighted surfaces whose
// joints and terrain transitions take supported blends, and the water
// material's mirror variant finds its effect.
#include "gamesup/segment/surface_transition.h"
#include "gl_shipped_world.h"
#include "render/effect.h"

namespace zarel::test {
namespace {

class gl_surface_effects_threads : public gl_shipped_world_test {
public:
    void TearDown() override
    {
        clear_surface_material_caches();
        gl_shipped_world_test::TearDown();
    }
};

TEST_F(gl_surface_effects_threads, the_surface_and_blend_effects_build_and_the_sample_materials_pair_up)
{
    recording_handler_t log;
    for (const char* name :
         {"ryn.dif_spec.fx", "ryn.dif_spec.weight.fx", "ryn.dif_spec.weight.tg0.fx", "ryn.dif_spec_over.fx",
          "ryn.dif_spec_over.tg0.fx", "ryn.dif_spec.mask.dif_spec.fx", "ryn.dif_spec.weight.mask.dif_spec.weight.fx",
          "ryn.dif_spec_over.weight.dif_spec.weight.fx", "ryn.dif_spec_over.weight.dif_spec.weight.tg0.fx",
          "ryn.dif_spec_over.weight.dif_spec.weight.tg2.fx", "ryn.dif_spec_over.weight.dif_spec.weight.tg0.tg2.fx",
          "ryn.dif_spec.weight.weight.dif_spec.weight.tg0.tg1.fx", "ryn.dif_spec.weight.weight.dif_spec.weight.tg1.fx",
          "ryn.water.mirror.fx", "ryn.water.fx"}) {
        effect_u* effect = effect_manager_get(name);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_EQ(effect->passes.count(), 1u) << name;
    }

    const resource_tie_t<material_u> asphalt = load_material("/material/road/asphalt.mat");
    const resource_tie_t<material_u> concrete = load_material("/material/road/concrete.mat");
    const resource_tie_t<material_u> water = load_material("/material/terrain/water.mat");
    ASSERT_TRUE(asphalt && concrete && water);
    EXPECT_EQ(surface_effect_of(asphalt.get()), SURFACE_weighted);
    EXPECT_EQ(surface_effect_of(concrete.get()), SURFACE_weighted);
    EXPECT_GT(water->material()->aux(0).x, 0.0f);

    bool swapped = true;
    const resource_tie_t<material_u> joint = create_surface_transition(concrete, asphalt, nullptr, swapped);
    ASSERT_TRUE(joint);
    EXPECT_FALSE(swapped);
    EXPECT_STREQ(material_effect_file(joint.get()),
                 "/effect/ryn/blend/ryn.dif_spec.weight.mask.dif_spec.weight.rfx");
    const resource_tie_t<material_u> side = get_terrain_transition(asphalt, concrete, false);
    ASSERT_TRUE(side);
    EXPECT_STREQ(material_effect_file(side.get()),
                 "/effect/ryn/blend/ryn.dif_spec.weight.weight.dif_spec.weight.tg1.rfx");
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

}  // namespace
}  // namespace zarel::test
