#include "d3d8/gl/GlTexturePools.h"

#include "d3d8/gl/GlContext.h"

#include <algorithm>
#include <memory>

namespace d3d8::detail {

// What the device keeps for one of its textures: its layer, and the texture version last
// uploaded there.
struct GlTexturePools::Placement final : TextureData {
    size_t pool = 0, layer = 0;
    uint64_t version = 0;
};

GlTexturePools::~GlTexturePools() {
    for (Pool& pool : pools_) {
        for (Texture* t : pool.layers)
            if (t) t->SetDeviceData(nullptr);
        glDeleteTextures(1, &pool.name);
    }
}

void GlTexturePools::SetUp() {
    GLint maxLayers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
    maxLayers_ = std::max(1, maxLayers);
}

GlLayer GlTexturePools::Current(Texture* t) {
    const Placement* placed = Placed(t);
    if (!placed || placed->version != t->Version()) return Upload(t);
    return {pools_[placed->pool].name, placed->layer};
}

GlLayer GlTexturePools::Upload(Texture* t) {
    context_.MakeCurrent();
    Placement* placed = Placed(t);
    if (!placed) placed = AssignLayer(t);
    const Pool& pool = pools_[placed->pool];
    context_.BindArrayTexture(pool.name);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, GLint(placed->layer), t->Width(), t->Height(), 1,
                    glapi::kTexelFormat, glapi::kTexelType, t->Argb());
    placed->version = t->Version();
    return {pool.name, placed->layer};
}

void GlTexturePools::Remove(Texture* t) {
    const Placement* placed = Placed(t);
    if (!placed) return;
    pools_[placed->pool].layers[placed->layer] = nullptr;
    t->SetDeviceData(nullptr);
}

void GlTexturePools::MarkStale() {
    for (Pool& pool : pools_)
        for (Texture* t : pool.layers)
            if (t) Placed(t)->version = 0;
}

GlTexturePools::Placement* GlTexturePools::Placed(const Texture* t) {
    // Only this device gives its textures their data.
    return static_cast<Placement*>(t->DeviceData());
}

// A free layer in a pool of the texture's size, or one more in a grown or new pool.
GlTexturePools::Placement* GlTexturePools::AssignLayer(Texture* t) {
    for (size_t p = 0; p < pools_.size(); ++p) {
        Pool& pool = pools_[p];
        if (pool.width != t->Width() || pool.height != t->Height()) continue;
        for (size_t l = 0; l < pool.layers.size(); ++l)
            if (!pool.layers[l]) return Place(t, p, l);
        if (pool.capacity < maxLayers_) {
            Grow(pool, std::min(maxLayers_, pool.capacity * 2));
            return Place(t, p, pool.layers.size() - 1);
        }
    }
    pools_.push_back(Pool{0, t->Width(), t->Height(), 0, {}});
    Grow(pools_.back(), 1);
    return Place(t, pools_.size() - 1, 0);
}

GlTexturePools::Placement* GlTexturePools::Place(Texture* t, size_t pool, size_t layer) {
    pools_[pool].layers[layer] = t;
    auto data = std::make_unique<Placement>();
    data->pool = pool;
    data->layer = layer;
    Placement* placed = data.get();
    t->SetDeviceData(std::move(data));
    return placed;
}

// A pool with more layers (and one more slot in use): a new array texture with the present layers
// uploaded again; batches using the old one go out first.
void GlTexturePools::Grow(Pool& pool, int capacity) {
    flush_();
    GLuint name = 0;
    glGenTextures(1, &name);
    context_.BindArrayTexture(name);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, pool.width, pool.height, capacity, 0,
                 glapi::kTexelFormat, glapi::kTexelType, nullptr);
    for (size_t l = 0; l < pool.layers.size(); ++l)
        if (Texture* t = pool.layers[l])
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, GLint(l), pool.width, pool.height, 1,
                            glapi::kTexelFormat, glapi::kTexelType, t->Argb());
    if (pool.name) glDeleteTextures(1, &pool.name);
    pool.name = name;
    pool.capacity = capacity;
    pool.layers.push_back(nullptr);
}

} // namespace d3d8::detail
