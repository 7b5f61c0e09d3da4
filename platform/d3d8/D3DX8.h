/// @file
/// The one D3DX 8 function the engine uses: a texture from picture data in memory.
#pragma once

#include "d3d8/D3D8.h"

namespace d3d8 {

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr DWORD D3DX_FILTER_NONE = 1;

constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

enum D3DXIMAGE_FILEFORMAT : uint32_t { D3DXIFF_BMP = 0, D3DXIFF_PNG = 3 };

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format; ///< the picture's own layout: A8R8G8B8 with an alpha channel, else X8R8G8B8
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

/// Decodes a BMP or PNG picture and makes a one-level texture of it through pDevice->CreateTexture:
/// the picture's pixels 1:1 from the top-left texel, converted to Format, every pixel equal to
/// ColorKey (compared as opaque ARGB; 0 means no key) and every texel outside the picture set to 0.
/// Width or Height 0 or D3DX_DEFAULT take the picture's size (the device rounds it up to a power of
/// two); the picture is never scaled, whatever Filter says, and only one mip level is made.
/// Truncated, corrupt or unknown data, or a picture larger than the device's MaxTextureWidth /
/// MaxTextureHeight, gives D3DXERR_INVALIDDATA and no texture. pSrcInfo, when given, receives the
/// picture's own size; pPalette is not used.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* pDevice, const void* pSrcData,
                                            UINT SrcDataSize, UINT Width, UINT Height,
                                            UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                            D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                            PALETTEENTRY* pPalette, IDirect3DTexture8** ppTexture);

} // namespace d3d8
