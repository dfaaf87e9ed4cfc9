// The raw side of the golden frames: programs and textures made and bound
// straight through the entry points, client arrays over a scene's own
// vertices, so that a frame the back end draws has a reference that shares
// none of its code.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl_world.h"

namespace zarel::test {

class raw_gl_t {
public:
    explicit raw_gl_t(gl::context_t& context) : gl_(context.gl) {}

    GLuint program(GLenum target, const char* text)
    {
        GLuint name = 0;
        gl_.glGenPrograms(1, &name);
        gl_.glBindProgram(target, name);
        gl_.glProgramString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(std::strlen(text)), text);
        return name;
    }
    // Level i of `levels` from the bytes, halving down from w x h.
    GLuint texture_2d(GLsizei w, GLsizei h, GLenum internal, GLenum format, GLenum type, const uint8_t* bytes,
                      int levels, GLint filter_min, GLint filter_mag, GLint wrap, bool compressed = false,
                      float anisotropy = 1.0f)
    {
        const GLuint name = new_texture(filter_min, filter_mag, wrap, anisotropy);
        for (int level = 0; level < levels; ++level) {
            const GLsizei lw = std::max(1, w >> level);
            const GLsizei lh = std::max(1, h >> level);
            if (compressed) {
                const GLsizei size = std::max(1, lw / 4) * std::max(1, lh / 4) * 8;
                gl_.glCompressedTexImage2D(GL_TEXTURE_2D, level, internal, lw, lh, 0, size, bytes);
                bytes += size;
            } else {
                gl_.glTexImage2D(GL_TEXTURE_2D, level, GLint(internal), lw, lh, 0, format, type, bytes);
                bytes += size_t(lw) * lh * (format == GL_RGBA || format == GL_BGRA ? 4 : 3);
            }
        }
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        return name;
    }
    // The 8 x 8 sample checker (checker.tga) as its texture object describes
    // it: trilinear, repeated, anisotropic as the sample objects are; the
    // file holds one level and the driver makes the rest, as the back end
    // has it do.
    GLuint sample_checker(const image_record_t& checker, float anisotropy)
    {
        const GLuint name = texture_2d(8, 8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, checker.pixels, 1,
                                       GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, false, anisotropy);
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3);
        gl_.glGenerateMipmap(GL_TEXTURE_2D);
        return name;
    }
    // An empty side x side RGB texture, filtered linearly and clamped to its
    // edges, drawn into through a framebuffer of its own, which is left bound
    // with the viewport and scissor on the texture.
    GLuint begin_target(GLsizei side, float anisotropy, GLuint& framebuffer)
    {
        const GLuint name = new_texture(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, anisotropy);
        gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl_.glGenFramebuffers(1, &framebuffer);
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        gl_.glDrawBuffer(GL_COLOR_ATTACHMENT0);
        gl_.glViewport(0, 0, side, side);
        gl_.glScissor(0, 0, side, side);
        return name;
    }
    void end_target(GLuint framebuffer, GLsizei width, GLsizei height)
    {
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl_.glDeleteFramebuffers(1, &framebuffer);
        gl_.glDrawBuffer(GL_BACK);
        gl_.glViewport(0, 0, width, height);
        gl_.glScissor(0, 0, width, height);
    }
    void clear(float r, float g, float b)
    {
        gl_.glClearColor(r, g, b, 1.0f);
        gl_.glClear(GL_COLOR_BUFFER_BIT);
    }
    // Fixed state the scenes choose between.
    struct state_t {
        bool blend = false;
        bool alpha_test = false;
        GLenum alpha_function = GL_ALWAYS;
        float alpha_reference = 0.0f;
        bool depth_test = false;
        GLenum depth_function = GL_LESS;
        bool depth_write = false;
        bool offset = false;
    };
    // Depth-tested and depth-writing, as opaque geometry draws.
    static state_t opaque()
    {
        state_t state;
        state.depth_test = true;
        state.depth_function = GL_LEQUAL;
        state.depth_write = true;
        return state;
    }
    void draw(const std::vector<world_vertex_t>& vertices, GLenum mode, const char* fragment, GLuint texture,
              const state_t& state, const std::vector<uint32_t>* indices = nullptr)
    {
        // GL does not check the indices: one past the vertices would read
        // whatever lies beyond them.
        if (indices)
            for (uint32_t index : *indices)
                if (index >= vertices.size()) {
                    ADD_FAILURE() << "index " << index << " past " << vertices.size() << " vertices";
                    return;
                }
        gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        const GLuint vp = program(GL_VERTEX_PROGRAM_ARB, world_vertex_program);
        const GLuint fp = program(GL_FRAGMENT_PROGRAM_ARB, fragment);
        for (GLuint r = 0; r < 4; ++r)
            gl_.glProgramLocalParameter4fv(GL_VERTEX_PROGRAM_ARB, r, &world_mvp.m[r * 4]);
        gl_.glActiveTexture(GL_TEXTURE0);
        gl_.glBindTexture(GL_TEXTURE_2D, texture);
        auto set = [&](GLenum cap, bool on) { on ? gl_.glEnable(cap) : gl_.glDisable(cap); };
        set(GL_BLEND, state.blend);
        gl_.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        set(GL_ALPHA_TEST, state.alpha_test);
        gl_.glAlphaFunc(state.alpha_function, state.alpha_reference);
        set(GL_DEPTH_TEST, state.depth_test);
        gl_.glDepthFunc(state.depth_function);
        gl_.glDepthMask(state.depth_write);
        set(GL_POLYGON_OFFSET_FILL, state.offset);
        gl_.glPolygonOffset(-5.0f, -1.0f);
        set(GL_CULL_FACE, false);
        gl_.glColorMask(1, 1, 1, 1);
        // The engine's draws before this one may leave other arrays enabled,
        // pointing into memory that is gone by now: GL would read them.
        gl_.glDisableClientState(GL_NORMAL_ARRAY);
        gl_.glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
        for (GLuint unit = 1; unit < 8; ++unit) {
            gl_.glClientActiveTexture(GL_TEXTURE0 + unit);
            gl_.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        GLint attributes = 0;
        gl_.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
        for (GLint attribute = 0; attribute < attributes; ++attribute)
            gl_.glDisableVertexAttribArray(GLuint(attribute));
        // The vertices and indices go to the driver in buffer objects: drawn
        // from client arrays, the software driver read an address none of
        // them held, past the heap's mapped memory under the address
        // sanitizer.
        GLuint buffers[2] = {0, 0};
        gl_.glGenBuffers(2, buffers);
        gl_.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl_.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(world_vertex_t)), vertices.data(),
                         GL_STATIC_DRAW);
        // Offsets into the bound buffer, as GL takes them.
        const auto at = [](uintptr_t offset) { return reinterpret_cast<const void*>(offset); };
        gl_.glEnableClientState(GL_VERTEX_ARRAY);
        gl_.glVertexPointer(3, GL_FLOAT, sizeof(world_vertex_t), at(0));
        gl_.glEnableClientState(GL_COLOR_ARRAY);
        gl_.glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(world_vertex_t), at(12));
        gl_.glClientActiveTexture(GL_TEXTURE0);
        gl_.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl_.glTexCoordPointer(2, GL_FLOAT, sizeof(world_vertex_t), at(16));
        if (indices) {
            gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
            gl_.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices->size() * sizeof(uint32_t)), indices->data(),
                             GL_STATIC_DRAW);
            gl_.glDrawElements(mode, GLsizei(indices->size()), GL_UNSIGNED_INT, nullptr);
        } else {
            gl_.glDrawArrays(mode, 0, GLsizei(vertices.size()));
        }
        gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl_.glDeleteBuffers(2, buffers);
        gl_.glDeletePrograms(1, &vp);
        gl_.glDeletePrograms(1, &fp);
    }

private:
    // A new 2D texture bound on unit 0 with its filters and wrapping.
    GLuint new_texture(GLint filter_min, GLint filter_mag, GLint wrap, float anisotropy)
    {
        GLuint name = 0;
        gl_.glActiveTexture(GL_TEXTURE0);
        gl_.glGenTextures(1, &name);
        gl_.glBindTexture(GL_TEXTURE_2D, name);
        gl_.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter_min);
        gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter_mag);
        return name;
    }

    const gl::entry_points_t& gl_;
};

// Two frames of red, green, blue bytes: the channels more than one step
// apart, the largest step, and the channels of the reference away from the
// background (which shows it drew something).
struct frame_comparison_t {
    size_t differing = 0;
    size_t worst = 0;
    size_t painted = 0;
};
inline frame_comparison_t compare_frames(const std::vector<uint8_t>& drawn, const std::vector<uint8_t>& reference,
                                         const std::array<uint8_t, 3>& background)
{
    frame_comparison_t out;
    EXPECT_EQ(drawn.size(), reference.size());
    for (size_t i = 0; i < std::min(drawn.size(), reference.size()); ++i) {
        const size_t difference = size_t(std::abs(int(drawn[i]) - int(reference[i])));
        out.differing += difference > 1;
        out.worst = std::max(out.worst, difference);
        out.painted += std::abs(int(reference[i]) - int(background[i % 3])) > 2;
    }
    return out;
}

// The back end drew over and the raw side over a clear to (0.1, 0.2, 0.3):
// the raw side's frame is read, the frames are at most one step per channel
// apart, and more than least_painted channels of the reference are off the
// background. Whatever the raw side changed, the back end's records no
// longer hold, so its mode resources are made again.
inline void expect_raw_frame_matches(gl_world_test& world, const std::vector<uint8_t>& drawn, size_t least_painted)
{
    const std::vector<uint8_t> reference = world.pixels();
    world.context_.init_mode_resources(gl_world_test::width, gl_world_test::height);
    const frame_comparison_t compared = compare_frames(drawn, reference, {26, 51, 77});
    EXPECT_EQ(compared.differing, 0u) << "largest difference " << compared.worst;
    EXPECT_GT(compared.painted, least_painted) << "the reference drew too little";
}

// Two frames over a clear to (0.1, 0.2, 0.3) where triangles lying on one
// another may order apart: at most one painted channel in a hundred differs
// by more than a step, and over a quarter of the frame's channels are
// painted.
inline void expect_frames_nearly_match(const std::vector<uint8_t>& drawn, const std::vector<uint8_t>& reference)
{
    const frame_comparison_t compared = compare_frames(drawn, reference, {26, 51, 77});
    EXPECT_LE(compared.differing, compared.painted / 100) << "largest difference " << compared.worst;
    EXPECT_GT(compared.painted, size_t(gl_world_test::width * gl_world_test::height / 4))
        << "the reference drew little";
}

}  // namespace zarel::test
