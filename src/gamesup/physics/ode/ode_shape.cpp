// The shape on ODE geoms. A primitive at its actor's origin without a turn
// sits directly in its space; one placed off it sits in a geom transform,
// which ODE moves as one. Sizes ODE would end the program on (negative
// sides or radii, a triangle mesh without a triangle, and sizes, planes and
// vertices beyond the world or not a number, whose contacts end it at the
// step) are refused: the shape keeps no kind and no geom, and takes part in
// nothing.
#include <algorithm>
#include <cmath>

#include "gamesup/physics/ode/ode_objects.h"
#include "gamesup/physics/physics_debug_draw.h"
#include "system/log.h"

// ODE 0.16 keeps geom transforms only as deprecated; geom offsets, their
// successor, need a body, and shapes standing alone have none.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace zarel {

namespace {

// A size ODE can work with: not negative (it ends the program there), and
// finite and within the world (contacts with larger ones come out as no
// number and end it at the step).
bool size_usable(float value) { return value >= 0.0f && value <= 1.0e8f; }

// ODE scales a plane to a normal of length 1: a normal of no length, or
// one so short that the plane's distance goes beyond the world, is no
// plane.
bool plane_usable(float a, float b, float c, float d)
{
    const double length = std::sqrt(double(a) * a + double(b) * b + double(c) * c);
    return length > 0.0 && std::isfinite(length) && std::fabs(double(d)) <= 1.0e8 * length;
}

// Every vertex a triangle names, within the world.
bool vertices_usable(const vec3_t* vertices, uint32_t vertex_count)
{
    for (uint32_t i = 0; i < vertex_count; ++i) {
        const vec3_t& v = vertices[i];
        if (!(std::fabs(v.x) <= 1.0e8f && std::fabs(v.y) <= 1.0e8f && std::fabs(v.z) <= 1.0e8f))
            return false;
    }
    return true;
}

dSpaceID space_for(const physics_scene_t& scene, const physics_actor_t* actor)
{
    return static_cast<dSpaceID>(actor ? scene.solver_actor_space() : scene.solver_static_space());
}

// A local placement ODE can take: a position in the world and a rotation
// with a direction.
bool local_usable(const placement_t* local)
{
    return !local || (ode_position_usable(local->position, "shape's local") &&
                      ode_rotation_usable(local->orientation, "shape's local"));
}

void refuse(const char* kind, float a, float b, float c)
{
    log_error("[phys] A %s of size (%g, %g, %g) is refused: the shape takes part in nothing.", kind, double(a),
              double(b), double(c));
}

}  // namespace

ode_shape_t::~ode_shape_t() { release_solver_objects(); }

void ode_shape_t::release_solver_objects() { destroy_geoms(); }

void ode_shape_t::destroy_geoms()
{
    if (placed)
        dGeomDestroy(placed);
    if (inner)
        dGeomDestroy(inner);
    // The mesh data outlives the geoms that read it.
    if (mesh_data)
        dGeomTriMeshDataDestroy(mesh_data);
    placed = nullptr;
    inner = nullptr;
    mesh_data = nullptr;
    mesh_triangles = 0;
}

void ode_shape_t::enable()
{
    if (placed)
        dGeomEnable(placed);
}

void ode_shape_t::disable()
{
    if (placed)
        dGeomDisable(placed);
}

bool ode_shape_t::is_enabled() const { return placed && dGeomIsEnabled(placed); }

void ode_shape_t::set_position(const vec3_t& position)
{
    if (!ode_position_usable(position, "shape"))
        return;
    physics_shape_t::set_position(position);
    if (placeable())
        dGeomSetPosition(placed, position.x, position.y, position.z);
}

void ode_shape_t::set_rotation(const quat_t& rotation)
{
    if (!ode_rotation_usable(rotation, "shape"))
        return;
    physics_shape_t::set_rotation(rotation);
    if (placeable()) {
        quat_t turn = rotation;
        quat_normalize(turn);
        dQuaternion q;
        ode_from_quat(turn, q);
        dGeomSetQuaternion(placed, q);
    }
}

// The layer has stored kind, sizes, actor and local placement. A plane
// cannot be placed or carried by a body: it stands directly in its space,
// wherever its actor is.
void ode_shape_t::place_primitive(dGeomID primitive, float size_squared)
{
    const physics_actor_t* on = attached_actor;
    dSpaceID space = space_for(*scene, on);
    const vec3_t offset = local_placement.position - (on ? on->mass_offset : vec3_t{0.0f, 0.0f, 0.0f});
    const bool direct = kind == PHYSICS_SHAPE_plane || (vec3_t::length_squared(offset) < size_squared * 0.0001f &&
                                                        local_placement.orientation.w == 1.0f);
    if (direct) {
        dSpaceAdd(space, primitive);
        placed = primitive;
    } else {
        placed = dCreateGeomTransform(space);
        dGeomTransformSetCleanup(placed, 0);
        dGeomTransformSetGeom(placed, primitive);
        inner = primitive;
        quat_t turn = local_placement.orientation;
        quat_normalize(turn);
        dQuaternion q;
        ode_from_quat(turn, q);
        dGeomSetQuaternion(inner, q);
        dGeomSetPosition(inner, offset.x, offset.y, offset.z);
        dGeomSetData(inner, this);
    }
    dGeomSetData(placed, this);
    if (!on || kind == PHYSICS_SHAPE_plane)
        return;
    if (on->is_static())
        set_placement(on->get_world_placement());
    else
        dGeomSetBody(placed, static_cast<dBodyID>(on->solver_body()));
}

bool ode_shape_t::init_sphere(physics_actor_t* on, float radius, const placement_t* local)
{
    if (!scene || !size_usable(radius) || !local_usable(local)) {
        refuse("sphere", radius, radius, radius);
        return false;
    }
    destroy_geoms();
    physics_shape_t::init_sphere(on, radius, local);
    place_primitive(dCreateSphere(nullptr, radius), radius * radius);
    return true;
}

bool ode_shape_t::init_box(physics_actor_t* on, const vec3_t& size, const placement_t* local)
{
    if (!scene || !size_usable(size.x) || !size_usable(size.y) || !size_usable(size.z) ||
        !local_usable(local)) {
        refuse("box", size.x, size.y, size.z);
        return false;
    }
    destroy_geoms();
    physics_shape_t::init_box(on, size, local);
    place_primitive(dCreateBox(nullptr, size.x, size.y, size.z), vec3_t::length_squared(size));
    return true;
}

bool ode_shape_t::init_plane(physics_actor_t* on, float a, float b, float c, float d, const placement_t* local)
{
    if (!scene)
        return false;
    if (!plane_usable(a, b, c, d)) {
        log_error("[phys] A plane (%g, %g, %g, %g) is refused: the shape takes part in nothing.", double(a),
                  double(b), double(c), double(d));
        return false;
    }
    destroy_geoms();
    physics_shape_t::init_plane(on, a, b, c, d, local);
    place_primitive(dCreatePlane(nullptr, a, b, c, d), 1.0f);
    return true;
}

bool ode_shape_t::init_capsule(physics_actor_t* on, float length, float radius, const placement_t* local)
{
    if (!scene || !size_usable(length) || !size_usable(radius) ||
        !local_usable(local)) {
        refuse("capsule", radius, length, 0.0f);
        return false;
    }
    destroy_geoms();
    physics_shape_t::init_capsule(on, length, radius, local);
    place_primitive(dCreateCapsule(nullptr, radius, length), length * length);
    return true;
}

// Single precision vertices (12 bytes each) and 32-bit index triples, read
// where they lie: the arrays outlive the shape. Vertices beyond the world
// end the program at the step, through contacts of no number. OPCODE's tree of a mesh of
// one triangle has no node, and its colliders read through it: such a mesh
// is given its triangle twice, and the copy is never reported.
bool ode_shape_t::init_trimesh(physics_actor_t* on, const vec3_t* vertices, uint32_t vertex_count,
                               const uint32_t* indices, uint32_t index_count, int32_t unused,
                               const placement_t* local)
{
    if (!scene || index_count < 3 || vertex_count == 0) {
        log_error("[phys] A triangle mesh of %u vertices and %u indices has no triangle: the shape takes part in "
                  "nothing.",
                  vertex_count, index_count);
        return false;
    }
    if (!vertices_usable(vertices, vertex_count)) {
        log_error("[phys] A triangle mesh with a vertex out of the world is refused: the shape takes part in "
                  "nothing.");
        return false;
    }
    if (!local_usable(local))
        return false;
    destroy_geoms();
    physics_shape_t::init_trimesh(on, vertices, vertex_count, indices, index_count, unused, local);
    mesh_triangles = int(index_count / 3);
    const uint32_t* triples = indices;
    if (mesh_triangles == 1) {
        for (int i = 0; i < 6; ++i)
            lone_triangle_[i] = indices[i % 3];
        triples = lone_triangle_;
    }
    mesh_data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(mesh_data, vertices, sizeof(vec3_t), int(vertex_count), triples,
                                3 * std::max(mesh_triangles, 2), 3 * sizeof(uint32_t));
    place_primitive(dCreateTriMesh(nullptr, mesh_data, nullptr, ode_trimesh_array_callback, nullptr), 1.0f);
    return true;
}

// Every triangle's edges, and its normal as an arrow of 1.5 from the
// centroid.
void ode_shape_t::draw_debug_mesh(r_draw_context_t& view)
{
    dGeomID mesh = inner ? inner : placed;
    if (!mesh || kind != PHYSICS_SHAPE_trimesh)
        return;
    const int count = mesh_triangles;
    for (int i = 0; i < count; ++i) {
        dVector3 corners[3];
        dGeomTriMeshGetTriangle(mesh, i, &corners[0], &corners[1], &corners[2]);
        const vec3_t a = ode_to_vec(corners[0]), b = ode_to_vec(corners[1]), c = ode_to_vec(corners[2]);
        physics_draw_scene_line(view, scene, a, b, 0x00FF0100);
        physics_draw_scene_line(view, scene, b, c, 0x00FF0100);
        physics_draw_scene_line(view, scene, c, a, 0x00FF0100);
        vec3_t normal = vec3_t::cross(b - a, c - a);
        const vec3_t edge = b - a;
        if (!vec3_t::normalize(normal))
            continue;
        const vec3_t centre = (a + b + c) * (1.0f / 3.0f);
        const vec3_t tip = centre + normal * 1.5f;
        physics_draw_scene_line(view, scene, centre, tip, 0x00FFFF01);
        vec3_t axis = edge;
        if (!vec3_t::normalize(axis))
            continue;
        for (float angle : {2.6179938f, 2.0943952f}) {
            const vec3_t head = quat_rotate_vector(quat_from_axis_angle(axis, angle), normal) * 0.3f;
            physics_draw_scene_line(view, scene, tip, tip + head, 0x00FFFF01);
        }
    }
}

}  // namespace zarel
