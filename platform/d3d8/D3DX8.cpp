/*
 * Turns picture data in memory into a one-level texture, and passes ARGB pixels on to the PNG
 * writer. The texture path asks the device for its limits, decodes the picture to ARGB within
 * them, has the device create the texture, then locks level 0 and encodes texel by texel. Both
 * functions leave the file formats to the picture module and keep no state between calls.
 */
#include "d3d8/D3DX8.h"

#include "d3d8/D3D8Extras.h"
#include "d3d8/Formats.h"
#include "picture/Picture.h"

#include <algorithm>
#include <cstring>

namespace d3d8 {

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* pDevice, const void* pSrcData,
                                            UINT SrcDataSize, UINT Width, UINT Height, UINT,
                                            DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD,
                                            DWORD, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                            PALETTEENTRY*, IDirect3DTexture8** ppTexture) {
    if (!ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    if (!pDevice || !pSrcData || SrcDataSize == 0) return D3DERR_INVALIDCALL;
    D3DCAPS8 caps{};
    if (FAILED(pDevice->GetDeviceCaps(&caps))) return D3DERR_INVALIDCALL;

    picture::Pixels picture;
    if (!picture::Decode(pSrcData, SrcDataSize, caps.MaxTextureWidth, caps.MaxTextureHeight,
                         picture))
        return D3DXERR_INVALIDDATA;

    // The size is only a request: a 100x60 picture asks for 100x60, and DeviceBase::CreateTexture
    // makes that 128x64.
    const UINT width = (Width == 0 || Width == D3DX_DEFAULT) ? UINT(picture.width) : Width;
    const UINT height = (Height == 0 || Height == D3DX_DEFAULT) ? UINT(picture.height) : Height;
    D3DFORMAT format = Format;
    if (format == D3DFMT_UNKNOWN || UINT(format) == D3DX_DEFAULT)
        format = picture.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;

    // Holds the reference through the early returns below; Detach at the end hands it to the
    // caller.
    ComPtr<IDirect3DTexture8> texture;
    HRESULT hr = pDevice->CreateTexture(width, height, 1, Usage, format, Pool,
                                        texture.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // Size and format are read back from the texture because the device may have changed both. The
    // loops must go by desc, not by the request.
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->GetLevelDesc(0, &desc)) || detail::BytesPerTexel(desc.Format) == 0 ||
        FAILED(texture->LockRect(0, &locked, nullptr, 0)))
        return D3DERR_INVALIDCALL;

    const int bpt = detail::BytesPerTexel(desc.Format);
    // Only the overlap is copied, so a picture larger than the texture is cropped at the right and
    // bottom.
    const int copyW = std::min<int>(int(desc.Width), picture.width);
    const int copyH = std::min<int>(int(desc.Height), picture.height);
    auto* bits = static_cast<uint8_t*>(locked.pBits);
    for (int y = 0; y < int(desc.Height); ++y) {
        // Rows are Pitch bytes apart, which may be more than the texels take. Clearing the row
        // first is what leaves keyed pixels and the margin at 0, since both are skipped
        // afterwards.
        uint8_t* row = bits + size_t(y) * size_t(locked.Pitch);
        std::memset(row, 0, size_t(desc.Width) * size_t(bpt));
        if (y >= copyH) continue;
        const uint32_t* src = picture.argb.data() + size_t(y) * size_t(picture.width);
        for (int x = 0; x < copyW; ++x)
            if (ColorKey == 0 || src[x] != ColorKey)
                detail::EncodeTexel(desc.Format, src[x], row + size_t(x) * size_t(bpt));
    }
    texture->UnlockRect(0);

    if (pSrcInfo) {
        // Reached only on success, so a failed call leaves pSrcInfo as it was.
        pSrcInfo->Width = UINT(picture.width);
        pSrcInfo->Height = UINT(picture.height);
        pSrcInfo->Depth = 1;
        pSrcInfo->MipLevels = 1;
        pSrcInfo->Format = picture.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        pSrcInfo->ResourceType = D3DRTYPE_TEXTURE;
        pSrcInfo->ImageFileFormat =
            picture.format == picture::Format::Png ? D3DXIFF_PNG : D3DXIFF_BMP;
    }
    *ppTexture = texture.Detach();
    return D3D_OK;
}

} // namespace d3d8

namespace d3d8 {

bool SaveArgbAsPng(const std::string& path, const std::vector<uint32_t>& argb, int width,
                   int height) {
    return picture::SavePng(path, argb, width, height);
}

} // namespace d3d8
