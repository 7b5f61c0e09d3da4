// Picture data into texture creation: BMP or PNG bytes through D3DXCreateTextureFromFileInMemoryEx
// on the reference device, in every texture format, at the picture's size or a requested one,
// with and without a colour key.
//
// Input: four control bytes, then the picture file.
//   byte 0: bits 0-2 the format, bits 3-4 the colour key (none, a common colour, the picture's
//           own pixel at (byte 1, byte 2), a grey), bits 5-6 the requested size (picture size
//           as 0, as D3DX_DEFAULT, bytes 1 and 2 plus one, byte 1 plus one by the picture height)
//   bytes 1, 2: width and height choices; byte 3: the colour choice.
//
// Every picture is first made into an A8R8G8B8 texture without key: that texture is the oracle
// for the second one, whose texels must be the oracle's pixels in the chosen format, transparent
// black where the key matched and outside the picture.
#include "FuzzSupport.h"

#include "d3d8/D3D8.h"
#include "d3d8/D3D8Extras.h"
#include "d3d8/D3DX8.h"
#include "d3d8/Formats.h"

#include <cstring>
#include <vector>

using namespace d3d8;

namespace {

constexpr UINT kMaxSide = 512;

const D3DFORMAT kFormats[8] = {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5,   D3DFMT_X8R8G8B8,
                               D3DFMT_A8R8G8B8, D3DFMT_R3G3B2,   D3DFMT_X1R5G5B5, D3DFMT_R8G8B8};
const D3DCOLOR kKeys[8] = {0xFF000000, 0xFFFFFFFF, 0xFFFF00FF, 0xFF00FF00,
                           0xFFFF0000, 0xFF0000FF, 0xFF808080, 0xFFFFFF00};

// The system object and the device stay for the whole run.
IDirect3D8* d3d = nullptr;

IDirect3DDevice8* Device() {
    static IDirect3DDevice8* device = [] {
        fuzz::QuietPlatform();
        SetMaxTextureSizeForTests(kMaxSide);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        fuzz::Check(d3d != nullptr, "Direct3DCreate8");
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = win::CreateMessageWindow(nullptr);
        pp.Windowed = TRUE;
        IDirect3DDevice8* dev = nullptr;
        fuzz::Check(
            SUCCEEDED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, pp.hDeviceWindow,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev)),
            "CreateDevice");
        return dev;
    }();
    return device;
}

bool IsPowerOfTwo(UINT v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// The texels of a texture, row by row, as bytes; checks the level's description on the way.
struct Texels {
    D3DSURFACE_DESC desc{};
    std::vector<uint8_t> bytes;
    int bpt = 0;
    const uint8_t* At(UINT x, UINT y) const {
        return bytes.data() + (size_t(y) * desc.Width + x) * size_t(bpt);
    }
};

Texels ReadTexels(IDirect3DTexture8* texture) {
    Texels t;
    fuzz::Check(SUCCEEDED(texture->GetLevelDesc(0, &t.desc)), "GetLevelDesc");
    fuzz::Check(IsPowerOfTwo(t.desc.Width) && IsPowerOfTwo(t.desc.Height),
                "texture sides are powers of two");
    fuzz::Check(t.desc.Width <= kMaxSide && t.desc.Height <= kMaxSide,
                "texture within the device's limit");
    t.bpt = detail::BytesPerTexel(t.desc.Format);
    fuzz::Check(t.bpt > 0, "texture format has texels");
    D3DLOCKED_RECT locked{};
    fuzz::Check(SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)), "LockRect");
    const size_t row = size_t(t.desc.Width) * size_t(t.bpt);
    t.bytes.resize(row * t.desc.Height);
    for (UINT y = 0; y < t.desc.Height; ++y)
        std::memcpy(t.bytes.data() + y * row,
                    static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                    row);
    texture->UnlockRect(0);
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IDirect3DDevice8* device = Device();
    fuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    const uint8_t wByte = in.Byte(), hByte = in.Byte(), colourByte = in.Byte();
    const D3DFORMAT format = kFormats[flags & 7];
    const int keyMode = (flags >> 3) & 3;
    const int sizeMode = (flags >> 5) & 3;
    const uint8_t* picture = in.Rest();
    const UINT pictureSize = UINT(in.RestSize());

    ComPtr<IDirect3DTexture8> oracle;
    D3DXIMAGE_INFO info{};
    const HRESULT hrOracle = D3DXCreateTextureFromFileInMemoryEx(
        device, picture, pictureSize, 0, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
        D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, &info, nullptr, oracle.ReleaseAndGetAddressOf());

    UINT width = 0, height = 0;
    switch (sizeMode) {
    case 1:
        width = height = D3DX_DEFAULT;
        break;
    case 2:
        width = UINT(wByte) + 1;
        height = UINT(hByte) + 1;
        break;
    case 3:
        width = UINT(wByte) + 1;
        break;
    }

    D3DCOLOR key = 0;
    Texels ref;
    if (SUCCEEDED(hrOracle)) {
        fuzz::Check(oracle != nullptr, "a texture on success");
        fuzz::Check(info.Width >= 1 && info.Height >= 1 && info.Width <= kMaxSide &&
                        info.Height <= kMaxSide,
                    "picture size within the device's limit");
        fuzz::Check(info.ImageFileFormat == D3DXIFF_BMP || info.ImageFileFormat == D3DXIFF_PNG,
                    "file format reported");
        ref = ReadTexels(oracle.Get());
        fuzz::Check(ref.desc.Format == D3DFMT_A8R8G8B8, "oracle format");
        fuzz::Check(ref.desc.Width >= info.Width && ref.desc.Height >= info.Height,
                    "texture holds the picture");
        for (UINT y = 0; y < ref.desc.Height; ++y)
            for (UINT x = 0; x < ref.desc.Width; ++x)
                if (x >= info.Width || y >= info.Height)
                    fuzz::Check(std::memcmp(ref.At(x, y), "\0\0\0\0", 4) == 0,
                                "texels outside the picture are transparent black");
        switch (keyMode) {
        case 1:
            key = kKeys[colourByte & 7];
            break;
        case 2: {
            uint32_t argb = 0;
            std::memcpy(&argb, ref.At(wByte % info.Width, hByte % info.Height), 4);
            key = argb | 0xFF000000u;
            break;
        }
        case 3:
            key = 0xFF000000u | colourByte * 0x010101u;
            break;
        }
    } else {
        fuzz::Check(oracle == nullptr, "no texture on failure");
    }

    ComPtr<IDirect3DTexture8> texture;
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, picture, pictureSize, width, height, 1, 0, format, D3DPOOL_MANAGED,
        D3DX_FILTER_NONE, D3DX_FILTER_NONE, key, nullptr, nullptr,
        texture.ReleaseAndGetAddressOf());
    // Whether a picture decodes does not depend on the format, the size asked for or the key.
    fuzz::Check(SUCCEEDED(hr) == SUCCEEDED(hrOracle), "same data, same verdict");
    if (FAILED(hr)) {
        fuzz::Check(texture == nullptr, "no texture on failure");
        return 0;
    }

    const Texels t = ReadTexels(texture.Get());
    fuzz::Check(t.desc.Format == format, "texture in the requested format");
    const UINT wantW = (width == 0 || width == D3DX_DEFAULT) ? info.Width : width;
    const UINT wantH = (height == 0 || height == D3DX_DEFAULT) ? info.Height : height;
    fuzz::Check(t.desc.Width >= wantW && t.desc.Height >= wantH, "texture of the requested size");
    uint8_t expected[4];
    for (UINT y = 0; y < t.desc.Height; ++y)
        for (UINT x = 0; x < t.desc.Width; ++x) {
            std::memset(expected, 0, sizeof expected);
            if (x < info.Width && y < info.Height) {
                uint32_t argb = 0;
                std::memcpy(&argb, ref.At(x, y), 4);
                if (key == 0 || argb != key) detail::EncodeTexel(format, argb, expected);
            }
            fuzz::Check(std::memcmp(t.At(x, y), expected, size_t(t.bpt)) == 0,
                        "texel is the picture's pixel in the format, or transparent black");
        }
    return 0;
}
