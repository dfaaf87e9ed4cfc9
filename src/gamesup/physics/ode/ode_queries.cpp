// The scene's queries: a sphere, the closest ray hit, every ray hit, and the
// static triangles that overlap a shape. Each runs its probe against the
// static space, then the actor space, with the query group as the first
// index into the collision table (the triangle collection ignores the
// tables).
#include <algorithm>
#include <cmath>

#include "gamesup/physics/ode/ode_objects.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr int max_ray_contacts = 10;
constexpr int max_triangle_contacts = 5;

physics_shape_t* shape_of(dGeomID geom) { return static_cast<physics_shape_t*>(dGeomGetData(geom)); }

// The geom of the pair that is not the probe.
dGeomID other_than(dGeomID probe, dGeomID o1, dGeomID o2) { return o1 == probe ? o2 : o1; }

template <typename T>
bool append(array_dyn_t<T>& list, const T& value)
{
    const uint32_t n = list.count();
    if (!list.set_count(n + 1))
        return false;
    list[n] = value;
    return true;
}

void sphere_callback(void* data, dGeomID o1, dGeomID o2)
{
    auto& scene = *static_cast<ode_scene_t*>(data);
    dGeomID other = other_than(scene.probe_sphere, o1, o2);
    physics_shape_t* shape = shape_of(other);
    if (!scene.query_meets(*shape))
        return;
    dContactGeom contact;
    // The probe first: the normal points into it, out of the found shape.
    if (dCollide(scene.probe_sphere, other, 1, &contact, sizeof contact) < 1 || !ode_contact_usable(contact))
        return;
    *scene.pending_sphere = {ode_to_vec(contact.pos), ode_to_vec(contact.normal), shape};
    scene.pending_found = true;
}

// The ray first: the normal is the hit surface's, out of it, and the depth
// the distance along the ray.
void ray_callback(void* data, dGeomID o1, dGeomID o2)
{
    auto& scene = *static_cast<ode_scene_t*>(data);
    dGeomID other = other_than(scene.probe_ray, o1, o2);
    physics_shape_t* shape = shape_of(other);
    if (!scene.query_meets(*shape))
        return;
    dContactGeom contacts[max_ray_contacts];
    const int n = dCollide(scene.probe_ray, other, max_ray_contacts, contacts, sizeof(dContactGeom));
    for (int i = 0; i < n; ++i) {
        if (!ode_contact_usable(contacts[i]))
            continue;
        const physics_ray_collision_t hit{ode_to_vec(contacts[i].pos), ode_to_vec(contacts[i].normal), shape,
                                          float(contacts[i].depth)};
        if (scene.pending_hits) {
            // A list that cannot grow drops the hit; the query goes on.
            append(*scene.pending_hits, hit);
        } else if (hit.distance < scene.pending_closest->distance) {
            *scene.pending_closest = hit;
            scene.pending_found = true;
        }
    }
}

void triangles_callback(void*, dGeomID o1, dGeomID o2)
{
    if (!shape_of(o1)->is_enabled() || !shape_of(o2)->is_enabled())
        return;
    // The contacts are not wanted: the meshes' array callbacks collect.
    dContactGeom contacts[max_triangle_contacts];
    dCollide(o1, o2, max_triangle_contacts, contacts, sizeof(dContactGeom));
}

}  // namespace

void ode_trimesh_array_callback(dGeomID mesh, dGeomID, const int* triangles, int count)
{
    auto* shape = static_cast<ode_shape_t*>(shape_of(mesh));
    auto* scene = static_cast<ode_scene_t*>(shape ? shape->scene : nullptr);
    if (!scene || !scene->pending_triangles)
        return;
    for (int i = 0; i < count; ++i) {
        if (triangles[i] >= shape->mesh_triangles)
            continue;
        dVector3 corners[3];
        dGeomTriMeshGetTriangle(mesh, triangles[i], &corners[0], &corners[1], &corners[2]);
        const physics_triangle_t triangle{{ode_to_vec(corners[0]), ode_to_vec(corners[1]), ode_to_vec(corners[2])}};
        if (!append(*scene->pending_triangles, triangle))
            return;
    }
}

bool ode_scene_t::query_sphere(int32_t group, const vec3_t& centre, float radius, physics_sphere_hit_t& result)
{
    query_group = group;
    result = {};
    // ODE ends the program on a negative radius.
    if (!(radius >= 0.0f) || !ode_position_usable(centre, "sphere query")) {
        log_error("[phys] A sphere query of radius %g is refused.", double(radius));
        return false;
    }
    dGeomSphereSetRadius(probe_sphere, radius);
    dGeomSetPosition(probe_sphere, centre.x, centre.y, centre.z);
    pending_sphere = &result;
    pending_found = false;
    dSpaceCollide2(probe_sphere, reinterpret_cast<dGeomID>(static_space), this, sphere_callback);
    dSpaceCollide2(probe_sphere, reinterpret_cast<dGeomID>(actor_space), this, sphere_callback);
    pending_sphere = nullptr;
    return pending_found;
}

// ODE ends the program on a ray without a direction (an actor that did not
// move casts one); such a ray hits nothing.
bool ode_scene_t::cast_ray(const vec3_t& origin, const vec3_t& direction, float length)
{
    const float squared = vec3_t::length_squared(direction);
    if (!(squared > 0.0f) || !std::isfinite(squared) || !(length >= 0.0f) ||
        !ode_position_usable(origin, "ray query")) {
        log_error("[phys] A ray without a direction (%g, %g, %g) or length (%g) hits nothing.", double(direction.x),
                  double(direction.y), double(direction.z), double(length));
        return false;
    }
    dGeomRaySetLength(probe_ray, length);
    dGeomRaySet(probe_ray, origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
    dSpaceCollide2(probe_ray, reinterpret_cast<dGeomID>(static_space), this, ray_callback);
    dSpaceCollide2(probe_ray, reinterpret_cast<dGeomID>(actor_space), this, ray_callback);
    return true;
}

bool ode_scene_t::query_ray_closest(int32_t group, const vec3_t& origin, const vec3_t& direction, float length,
                                    physics_ray_collision_t& hit)
{
    query_group = group;
    hit = {};
    hit.distance = physics_no_hit_distance;
    pending_closest = &hit;
    pending_found = false;
    cast_ray(origin, direction, length);
    pending_closest = nullptr;
    return pending_found;
}

uint32_t ode_scene_t::query_ray_all(int32_t group, const vec3_t& origin, const vec3_t& direction, float length,
                                    array_dyn_t<physics_ray_collision_t>& hits)
{
    query_group = group;
    const uint32_t first = hits.count();
    pending_hits = &hits;
    cast_ray(origin, direction, length);
    pending_hits = nullptr;
    std::sort(hits.data() + first, hits.data() + hits.count(),
              [](const physics_ray_collision_t& a, const physics_ray_collision_t& b) { return a.distance < b.distance; });
    return hits.count() - first;
}

uint32_t ode_scene_t::collect_triangles(physics_shape_t& shape, array_dyn_t<physics_triangle_t>& triangles)
{
    auto* geom = static_cast<dGeomID>(shape.solver_handle());
    if (!geom)
        return 0;
    const uint32_t first = triangles.count();
    pending_triangles = &triangles;
    dSpaceCollide2(geom, reinterpret_cast<dGeomID>(static_space), this, triangles_callback);
    pending_triangles = nullptr;
    return triangles.count() - first;
}

}  // namespace zarel
