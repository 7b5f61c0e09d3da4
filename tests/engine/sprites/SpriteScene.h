// Small scenes for the sprite tests: an engine with an image list, image items of a given cell
// layout, sprites that record their collisions, and textures held in memory that count locks.
#pragma once

#include "d3d8/D3D8.h"
#include "images/ZarvoImageList.h"
#include "sprites/ZarvoSprite.h"

#include <cstring>
#include <vector>

namespace spritetest {

using namespace d3d8;

struct Hit {
    TSprite* self;
    TSprite* other;
    int32_t x, y;
    bool operator==(const Hit&) const = default;
};

// A sprite that writes every DoCollision call into a shared log.
class Probe : public TSprite {
public:
    Probe(TZarvoSprite* AEngine, std::vector<Hit>* Log) : TSprite(AEngine), log(Log) {}
    void DoCollision(TSprite* Other, int32_t HitX, int32_t HitY) override {
        log->push_back({this, Other, HitX, HitY});
    }
    std::vector<Hit>* log;
};

// A level-0 texture in memory: Width x Height texels of `Format`, framed on every side by
// `Frame` texels of `FrameByte` bytes that lie outside the texture (a read of them is a read
// past the texture). Counts locks and unlocks and can refuse to lock.
class MemoryTexture : public IDirect3DTexture8 {
public:
    MemoryTexture(int w, int h, D3DFORMAT texelFormat, int bytesPerTexel, int frameWidth = 0,
                  uint8_t frameByte = 0)
        : width(w), height(h), format(texelFormat), bytes(bytesPerTexel), frame(frameWidth),
          pitch((w + 2 * frameWidth) * bytesPerTexel),
          memory(size_t(pitch) * size_t(h + 2 * frameWidth), frameByte) {
        for (int y = 0; y < h; ++y) std::memset(Texel(0, y), 0, size_t(w) * size_t(bytes));
    }
    uint8_t* Texel(int x, int y) {
        return memory.data() + size_t(y + frame) * size_t(pitch) +
               size_t(x + frame) * size_t(bytes);
    }
    // Sets texel (x, y) to the low `bytes` bytes of `value`, little-endian.
    void Put(int x, int y, uint32_t value) {
        uint8_t* p = Texel(x, y);
        for (int i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
    }

    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC* desc) override {
        *desc = {};
        desc->Format = format;
        desc->Width = UINT(width);
        desc->Height = UINT(height);
        return D3D_OK;
    }
    HRESULT LockRect(UINT, D3DLOCKED_RECT* locked, const RECT*, DWORD flags) override {
        ++locks;
        lockFlags = flags;
        if (failLock) return D3DERR_INVALIDCALL;
        locked->Pitch = pitch;
        locked->pBits = Texel(0, 0);
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT) override {
        ++unlocks;
        return D3D_OK;
    }

    int width, height;
    D3DFORMAT format;
    int bytes, frame, pitch;
    std::vector<uint8_t> memory;
    int locks = 0, unlocks = 0;
    DWORD lockFlags = 0;
    bool failLock = false;
};

// An engine and an image list, both without owner, freed with the scene.
class Scene {
public:
    Scene() {
        engine = vcl::Create<TZarvoSprite>(nullptr);
        list = vcl::Create<TZarvoImageList>(nullptr);
    }
    ~Scene() {
        delete engine;
        delete list;
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // An item of pictureW x pictureH pixels cut into tileW x tileH cells, in a texture of
    // textureW x textureH. `linked` gives it the list's renderer, as a built texture would.
    TImageListItem* Item(int pictureW, int pictureH, int tileW, int tileH, bool linked = true,
                         int textureW = 128, int textureH = 128) {
        TImageListItem* item = list->ImageList->Add();
        item->PictureWidth = pictureW;
        item->PictureHeight = pictureH;
        item->SetTileWidth(tileW);
        item->SetTileHeight(tileH);
        item->TextureWidth = textureW;
        item->TextureHeight = textureH;
        if (linked) item->Renderer = list->Renderer;
        return item;
    }
    // An item whose texture is `texture` (the item keeps the only count) and whose picture and
    // single cell have the texture's size.
    TImageListItem* TextureItem(MemoryTexture* texture) {
        TImageListItem* item = Item(texture->width, texture->height, texture->width,
                                    texture->height, true, texture->width, texture->height);
        item->Texture.Attach(texture);
        return item;
    }

    TZarvoSprite* engine = nullptr;
    TZarvoImageList* list = nullptr;
};

} // namespace spritetest
