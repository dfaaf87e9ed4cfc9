#include "model/model_duplicate.h"

#include "model/model_object.h"
#include "system/log.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(model_duplicate_u, "model_duplicate")

namespace {

[[noreturn]] void no_duplicate_hookup() { ZL_FATAL("FIXME: model_duplicate_u support for hookups is not done yet."); }

}  // namespace

void model_duplicate_u::destroy_attributes()
{
    model_inst_u::release_protos(protos);
    source_.reset();
    followed_.reset();
    packets.release();
    node.detach();
    destroy_unit_table(&descriptor, this);
    model_hookup_u::destroy_attributes();
}

unit_base_t* model_duplicate_u::clone() const { ZL_FATAL("FIXME: The cloning on model_duplicate_u is not done yet."); }

void model_duplicate_u::setup_hookup(model_hookup_u*, const placement_t&, const hookup_map_t&) { no_duplicate_hookup(); }
void model_duplicate_u::update_hookup(const hookup_map_t&) { no_duplicate_hookup(); }
void model_duplicate_u::handler() { no_duplicate_hookup(); }

model_object_u* model_duplicate_u::get_source() const { return static_cast<model_object_u*>(source_.get()); }

void model_duplicate_u::draw(r_draw_context_t& context)
{
    model_object_u* source = get_source();
    if (!source)
        return;
    if (source->draw_setups() != source_setup_)
        set_source(source);
    else if (!packets.array)
        follow_source_packets(*source);
    source->update_pose();
    packets.place(node);
    submit_visible_pieces(*source, protos, context);
}

void model_duplicate_u::set_source(model_object_u* source)
{
    model_inst_u::release_protos(protos);
    source_.assign(source);
    if (!source)
        return;
    source_setup_ = source->draw_setups();
    source->build_protos(protos);
    if (packets.array) {
        model_packet_map_t map;
        map.set(nullptr, packets.array.get());
        source->assign_proto_packets(protos, &map);
    } else {
        source->assign_proto_materials(protos);
        follow_source_packets(*source);
    }
}

void model_duplicate_u::follow_source_packets(const model_object_u& source)
{
    followed_ = source.packets.array;
    for (uint32_t i = 0; i < protos.count(); ++i)
        protos[i]->packets = i < source.protos.count() ? source.protos[i]->packets : nullptr;
}

void model_duplicate_u::set_parameter_packets(shared_packet_array_t packet_array, pp_model_u* extra)
{
    const packet_array_t* replaced = packets.array.get();
    packets.set(std::move(packet_array), extra);
    followed_.reset();
    if (model_object_u* source = get_source()) {
        model_packet_map_t map;
        map.set(nullptr, packets.array.get());
        source->assign_proto_packets(protos, &map);
    }
    repoint_packets(protos, replaced, packets.array.get());
}

}  // namespace zarel
