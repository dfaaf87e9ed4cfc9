// The ODE scene: its world and spaces, the solver step with the near
// callback that turns touching geoms into contacts, and the factories of
// its objects. Shapes without an actor live in the static space, which is
// never collided with itself.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamesup/physics/ode/ode_objects.h"
#include "gamesup/physics/ode/ode_physics.h"

namespace zarel {

namespace {

constexpr int max_contacts = 10;

physics_shape_t* shape_of_geom(dGeomID geom) { return static_cast<physics_shape_t*>(dGeomGetData(geom)); }

// The contact's normal turned onto the face of the mesh's triangle, on the
// side it pointed to; a triangle without area leaves it as it was.
void take_face_normal(dGeomID mesh, int triangle, dVector3 normal)
{
    if (triangle < 0 || triangle >= dGeomTriMeshGetTriangleCount(mesh))
        return;
    dVector3 a, b, c;
    dGeomTriMeshGetTriangle(mesh, triangle, &a, &b, &c);
    const dReal u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const dReal v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const dReal face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const dReal length = std::sqrt(face[0] * face[0] + face[1] * face[1] + face[2] * face[2]);
    if (!(length > 0.0))
        return;
    const dReal side = face[0] * normal[0] + face[1] * normal[1] + face[2] * normal[2] < 0.0 ? -1.0 : 1.0;
    for (int k = 0; k < 3; ++k)
        normal[k] = side * face[k] / length;
}

// A contact with a face-contact mesh pushes along the face it met.
void take_face_normals(const physics_shape_t& s1, dGeomID o1, const physics_shape_t& s2, dGeomID o2,
                       dContactGeom& contact)
{
    if (s1.face_contacts && dGeomGetClass(o1) == dTriMeshClass)
        take_face_normal(o1, contact.side1, contact.normal);
    else if (s2.face_contacts && dGeomGetClass(o2) == dTriMeshClass)
        take_face_normal(o2, contact.side2, contact.normal);
}

void near_callback(void* data, dGeomID o1, dGeomID o2)
{
    auto& scene = *static_cast<ode_scene_t*>(data);
    if (dGeomIsSpace(o1) || dGeomIsSpace(o2)) {
        dSpaceCollide2(o1, o2, data, near_callback);
        return;
    }
    dBodyID b1 = dGeomGetBody(o1);
    dBodyID b2 = dGeomGetBody(o2);
    if (!b1 && !b2)
        return;
    // Bodies already joined (a hinge, a wheel's joint) never collide.
    if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact))
        return;
    physics_shape_t* s1 = shape_of_geom(o1);
    physics_shape_t* s2 = shape_of_geom(o2);
    const uint32_t pair = s1->group * physics_group_count + s2->group;
    if (!scene.collision_table[pair] || !s1->is_enabled() || !s2->is_enabled())
        return;
    const ode_contact_surface_t surface = ode_contact_surface(scene.materials[s1->material], scene.materials[s2->material]);
    // Every field the surface does not name stays zero in every slot.
    dContact contacts[max_contacts];
    std::memset(contacts, 0, sizeof contacts);
    for (dContact& contact : contacts) {
        contact.surface.mode = surface.bounces ? dContactBounce : 0;
        contact.surface.mu = surface.friction;
        contact.surface.bounce = surface.bounce;
    }
    int n = dCollide(o1, o2, max_contacts, &contacts[0].geom, sizeof(dContact));
    n = int(std::remove_if(contacts, contacts + n, [](const dContact& c) { return !ode_contact_usable(c.geom); }) -
            contacts);
    const bool joints = scene.contact_joint_table[pair] == 0;
    for (int i = 0; i < n; ++i) {
        take_face_normals(*s1, o1, *s2, o2, contacts[i].geom);
        if (joints) {
            dJointID joint = dJointCreateContact(scene.world, scene.contact_group, &contacts[i]);
            dJointAttach(joint, b1, b2);
        }
        const vec3_t position = ode_to_vec(contacts[i].geom.pos);
        const vec3_t normal = ode_to_vec(contacts[i].geom.normal);
        if (s1->contact_listener)
            s1->contact_listener(*s1, *s2, position, normal);
        if (s2->contact_listener)
            s2->contact_listener(*s2, *s1, position, -normal);
    }
}

}  // namespace

bool ode_contact_usable(const dContactGeom& contact)
{
    const dReal normal = contact.normal[0] * contact.normal[0] + contact.normal[1] * contact.normal[1] +
                         contact.normal[2] * contact.normal[2];
    return std::isfinite(contact.depth) && normal > 0.25 && normal < 4.0 && std::isfinite(contact.pos[0]) &&
           std::isfinite(contact.pos[1]) && std::isfinite(contact.pos[2]);
}

ode_contact_surface_t ode_contact_surface(const physics_material_t& first, const physics_material_t& second)
{
    ode_contact_surface_t surface;
    surface.bounce = first.bounce * second.bounce;
    surface.friction = first.friction * second.friction;
    surface.bounces = surface.bounce > 0.0001f;
    return surface;
}

ode_scene_t::ode_scene_t()
{
    world = dWorldCreate();
    dWorldSetAutoDisableFlag(world, 1);
    dWorldSetAutoDisableLinearThreshold(world, 0.1);
    dWorldSetAutoDisableAngularThreshold(world, 0.1);
    dWorldSetAutoDisableSteps(world, 5);
    dWorldSetAutoDisableTime(world, 0);
    actor_space = dHashSpaceCreate(nullptr);
    static_space = dHashSpaceCreate(nullptr);
    contact_group = dJointGroupCreate(0);
    probe_ray = dCreateRay(nullptr, 1);
    probe_sphere = dCreateSphere(nullptr, 0.1);
}

ode_scene_t::~ode_scene_t()
{
    // Objects still listed let go of their bodies, geoms and joints while
    // the world and spaces they live in are still there.
    forget_remaining_objects();
    dGeomDestroy(probe_sphere);
    dGeomDestroy(probe_ray);
    dJointGroupDestroy(contact_group);
    dSpaceDestroy(static_space);
    dSpaceDestroy(actor_space);
    dWorldDestroy(world);
}

void ode_scene_t::set_gravity(const vec3_t& gravity) { dWorldSetGravity(world, gravity.x, gravity.y, gravity.z); }

vec3_t ode_scene_t::get_gravity() const
{
    dVector3 gravity;
    dWorldGetGravity(world, gravity);
    return ode_to_vec(gravity);
}

std::unique_ptr<physics_actor_dynamic_t> ode_scene_t::new_dynamic_actor() { return std::make_unique<ode_actor_t>(); }

std::unique_ptr<physics_shape_t> ode_scene_t::new_shape() { return std::make_unique<ode_shape_t>(); }

std::unique_ptr<physics_joint_t> ode_scene_t::new_joint() { return std::make_unique<ode_joint_t>(); }

std::unique_ptr<physics_controller_t> ode_scene_t::new_controller()
{
    return std::make_unique<ode_controller_t>(this);
}

void ode_scene_t::step_solver(float h)
{
    dSpaceCollide(actor_space, this, near_callback);
    dSpaceCollide2(reinterpret_cast<dGeomID>(static_space), reinterpret_cast<dGeomID>(actor_space), this,
                   near_callback);
    dWorldStep(world, h);
    dJointGroupEmpty(contact_group);
}

bool ode_scene_t::query_meets(const physics_shape_t& shape) const
{
    return shape.is_enabled() &&
           collision_table[uint32_t(query_group) * physics_group_count + shape.group] != 0;
}

}  // namespace zarel
