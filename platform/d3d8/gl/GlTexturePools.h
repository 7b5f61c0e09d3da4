// Where the OpenGL device keeps its textures. Textures of one size share an RGBA8 array texture,
// one layer each (sampled with GL_NEAREST and GL_REPEAT, which takes texel floor(u * W) wrapped,
// as the reference device does), so that quads from different textures of a size still go out in
// one draw.
#pragma once

#include "d3d8/DeviceBase.h"
#include "d3d8/gl/GlApi.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace d3d8::detail {

class GlContext;

// Where one texture is: its array texture and its layer there.
struct GlLayer {
    GLuint array = 0;
    size_t layer = 0;
};

class GlTexturePools {
public:
    // `flush` sends what has been drawn so far: an array texture that batches may use is about to
    // be replaced by a larger one.
    GlTexturePools(GlContext& context, std::function<void()> flush)
        : context_(context), flush_(std::move(flush)) {}
    // Deletes the array textures; the textures that outlive the device forget their layers.
    ~GlTexturePools();
    GlTexturePools(const GlTexturePools&) = delete;
    GlTexturePools& operator=(const GlTexturePools&) = delete;

    // Reads how many layers an array texture may have.
    void SetUp();

    // Whether the texture has a layer (it has been uploaded since it was made).
    bool Holds(const Texture* t) const { return t->DeviceData() != nullptr; }
    // The texture's layer with its present texels: uploaded when they are new or changed.
    GlLayer Current(Texture* t);
    // Uploads the texture's texels, giving it a layer first when it has none.
    GlLayer Upload(Texture* t);
    // Frees the texture's layer.
    void Remove(Texture* t);
    // Every texture is uploaded again before its next use (after a Reset).
    void MarkStale();

private:
    struct Pool {
        GLuint name = 0;
        int width = 0, height = 0, capacity = 0;
        std::vector<Texture*> layers; // nullptr: free
    };
    struct Placement;

    static Placement* Placed(const Texture* t);
    Placement* AssignLayer(Texture* t);
    Placement* Place(Texture* t, size_t pool, size_t layer);
    void Grow(Pool& pool, int capacity);

    GlContext& context_;
    std::function<void()> flush_;
    std::vector<Pool> pools_;
    int maxLayers_ = 256;
};

} // namespace d3d8::detail
