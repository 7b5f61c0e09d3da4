// The resources every device shares: textures in the managed pool (their texels in the exact
// layout of their format, and decoded to ARGB for drawing) and vertex buffers in memory.
#include "d3d8/DeviceBase.h"

#include "d3d8/Formats.h"

#include <algorithm>
#include <utility>

namespace d3d8::detail {

// ---- Texture ----

Texture::Texture(std::shared_ptr<DeviceLink> link, UINT width, UINT height, D3DFORMAT format,
                 DWORD usage, D3DPOOL pool)
    : link_(std::move(link)), width_(int(width)), height_(int(height)), format_(format),
      usage_(usage), pool_(pool), pitch_(int(width) * BytesPerTexel(format)),
      bits_(size_t(pitch_) * height), argb_(size_t(width) * height) {
    // All-zero texels decode to transparent black or, without alpha, opaque black.
    const uint32_t zero = DecodeTexel(format_, bits_.data());
    // One decoded texel serves for all, since bits_ starts as zeros. This makes argb_ agree with
    // bits_ before the first lock; UnlockRect keeps them in step afterwards.
    std::fill(argb_.begin(), argb_.end(), zero);
}

Texture::~Texture() {
    // The texture shares the link rather than holding the device, and link_->device may be null,
    // so it is tested before each use.
    if (link_->device) link_->device->TextureDestroyed(this);
}

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    if (Level != 0 || !pDesc) return D3DERR_INVALIDCALL;
    pDesc->Format = format_;
    pDesc->Type = D3DRTYPE_TEXTURE;
    pDesc->Usage = usage_;
    pDesc->Pool = pool_;
    pDesc->Size = UINT(bits_.size());
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = UINT(width_);
    pDesc->Height = UINT(height_);
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
    if (Level != 0 || !pLockedRect || locked_) return D3DERR_INVALIDCALL;
    RECT r{0, 0, width_, height_};
    if (pRect) {
        // A rectangle that is empty or reaches outside is refused, not clipped. Right and Bottom
        // are exclusive, so they may equal the width and height.
        if (pRect->Left < 0 || pRect->Top < 0 || pRect->Right > width_ || pRect->Bottom > height_ ||
            pRect->Left >= pRect->Right || pRect->Top >= pRect->Bottom)
            return D3DERR_INVALIDCALL;
        r = *pRect;
    }
    lockedReadOnly_ = (Flags & D3DLOCK_READONLY) != 0;
    // Drawing already recorded with the old texels must see them.
    if (!lockedReadOnly_ && link_->device) link_->device->TextureWillChange(this);
    locked_ = true;
    // Kept for UnlockRect, which decodes just this part; texels written outside it would not reach
    // argb_.
    lockedRect_ = r;
    pLockedRect->Pitch = pitch_;
    // In a 64-wide R5G6B5 texture the pitch is 128, so Left 2, Top 3 starts at byte 3 * 128 + 2 *
    // 2 = 388.
    pLockedRect->pBits = bits_.data() + size_t(r.Top) * size_t(pitch_) +
                         size_t(r.Left) * size_t(BytesPerTexel(format_));
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT Level) {
    if (Level != 0 || !locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // Nothing is decoded and the version stays, so anything written under a read-only lock would
    // not show in argb_.
    if (lockedReadOnly_) return D3D_OK;
    const RECT& r = lockedRect_;
    DecodeRect(format_, bits_.data(), pitch_, r.Left, r.Top, r.Width(), r.Height(),
               argb_.data() + size_t(r.Top) * size_t(width_) + size_t(r.Left), width_);
    // Raised after decoding and before the device is told, so that the device finds the new pixels
    // and the new number together.
    ++version_;
    if (link_->device) link_->device->TextureChanged(this);
    return D3D_OK;
}

// ---- VertexBuffer ----

HRESULT VertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD) {
    // Comparing with the room left avoids a sum that could wrap: offset 8 plus size 0xFFFFFFFC
    // would be 4 in 32 bits and pass. The offset is checked first, so the subtraction cannot go
    // below zero.
    if (!ppbData || locked_ || OffsetToLock > bytes_.size() ||
        SizeToLock > bytes_.size() - OffsetToLock)
        return D3DERR_INVALIDCALL;
    locked_ = true;
    *ppbData = bytes_.data() + OffsetToLock;
    return D3D_OK;
}

// Writes went straight into bytes_, so there is nothing to convert; this just allows the next
// Lock.
HRESULT VertexBuffer::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

} // namespace d3d8::detail
