// Textures of the reference device and the texture loader: formats and texel layouts, sizes,
// lock round trips, the colour key, the loader's arguments and its refusals.
#include "Scenes.h"

#include <gtest/gtest.h>

#include <png.h>

using namespace d3d8test;

namespace {

// Textures are created or loaded from picture bytes in memory on a reference device, and their
// texels are then read back through LockRect or by drawing them. The fixture holds a hidden window
// and a 16 by 16 device, made anew for each test, and its Create and Load wrap the two ways to get
// a texture. Desc and RawTexel look at the result without drawing. Expected texels are worked out
// in the tests with the same rounding to fewer bits that the loader has to use. Some tests lower
// the size limit, which lives outside the fixture and so has to be put back at the end.
class Textures : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = win::CreateMessageWindow(nullptr);
        s_ = std::make_unique<SceneDevice>(D3DDEVTYPE_REF, window_, 16, 16, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(s_->Ok());
    }
    // The device goes before its window, and the limit is reset here so that it does not carry
    // over to the next test, even if an ASSERT ended this one early.
    void TearDown() override {
        s_.reset();
        SetMaxTextureSizeForTests(0);
        win::DestroyWindow(window_);
    }

    // A refused creation gives back an empty pointer, so callers test the pointer and pass hr when
    // the exact code matters.
    ComPtr<IDirect3DTexture8> Create(UINT w, UINT h, D3DFORMAT format, HRESULT* hr = nullptr) {
        ComPtr<IDirect3DTexture8> tex;
        const HRESULT r = s_->Dev()->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED,
                                                   tex.ReleaseAndGetAddressOf());
        if (hr) *hr = r;
        return tex;
    }

    // A size of 0 takes the picture's own size, and a key of 0 turns the colour key off.
    // ReleaseAndGetAddressOf drops what tex held, so a test can load into the same pointer again.
    HRESULT Load(const std::vector<uint8_t>& bytes, D3DFORMAT format, D3DCOLOR key,
                 ComPtr<IDirect3DTexture8>& tex, UINT w = 0, UINT h = 0,
                 D3DXIMAGE_INFO* info = nullptr) {
        return D3DXCreateTextureFromFileInMemoryEx(
            s_->Dev(), bytes.data(), UINT(bytes.size()), w, h, 1, 0, format, D3DPOOL_MANAGED,
            D3DX_FILTER_NONE, D3DX_FILTER_NONE, key, info, nullptr, tex.ReleaseAndGetAddressOf());
    }

    HWND window_ = nullptr;
    std::unique_ptr<SceneDevice> s_;
};

D3DSURFACE_DESC Desc(IDirect3DTexture8* tex) {
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(0, &desc);
    return desc;
}

// Reads texel (x, y) of level 0 as raw bytes (little-endian value).
uint32_t RawTexel(IDirect3DTexture8* tex, int x, int y) {
    D3DLOCKED_RECT lr{};
    // A texture can't be locked twice, so it must be unlocked when this is called; the marker
    // value then makes the caller's comparison fail visibly.
    if (FAILED(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
    // Formats not named here take 2 bytes, which holds for the 16-bit ones these tests use; a new
    // format of another size has to be added.
    const int bpt = Desc(tex).Format == D3DFMT_R3G3B2   ? 1
                    : Desc(tex).Format == D3DFMT_R8G8B8 ? 3
                    : (Desc(tex).Format == D3DFMT_A8R8G8B8 || Desc(tex).Format == D3DFMT_X8R8G8B8)
                        ? 4
                        : 2;
    // Starting from 0 leaves the upper bytes clear when fewer than 4 are copied: a 3-byte texel
    // reads as 0x00RRGGBB.
    uint32_t v = 0;
    std::memcpy(&v,
                static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch) +
                    size_t(x) * size_t(bpt),
                size_t(bpt));
    tex->UnlockRect(0);
    return v;
}

TEST_F(Textures, SizesRoundUpToPowersOfTwoWithinTheLimit) {
    // Width and height are rounded separately, and a power of two stays as it is, so 256x3 becomes
    // 256x4.
    const struct {
        UINT w, h, expectW, expectH;
    } cases[] = {{800, 480, 1024, 512},
                 {31, 26, 32, 32},
                 {1, 1, 1, 1},
                 {256, 3, 256, 4},
                 {2048, 2, 2048, 2}};
    for (const auto& c : cases) {
        auto tex = Create(c.w, c.h, D3DFMT_A1R5G5B5);
        ASSERT_TRUE(tex) << c.w << "x" << c.h;
        EXPECT_EQ(Desc(tex.Get()).Width, c.expectW);
        EXPECT_EQ(Desc(tex.Get()).Height, c.expectH);
    }
    HRESULT hr = D3D_OK;
    // 2048 was accepted above, so 2049 is the first width over the limit.
    EXPECT_FALSE(Create(2049, 4, D3DFMT_A8R8G8B8, &hr));
    EXPECT_EQ(hr, D3DERR_INVALIDCALL);
    SetMaxTextureSizeForTests(128);
    // A size equal to the limit passes, and 100 rounds up to just 128; a height of 129 does not
    // fit.
    EXPECT_TRUE(Create(128, 100, D3DFMT_A8R8G8B8));
    EXPECT_FALSE(Create(100, 129, D3DFMT_A8R8G8B8));
    EXPECT_FALSE(Create(0, 4, D3DFMT_A8R8G8B8));
    // A depth format is refused for a texture even though its size is fine.
    EXPECT_FALSE(Create(4, 4, D3DFMT_D16));
}

// Every format keeps its exact texel layout: LockRect gives texels of its size, what is written
// reads back, and the device samples what the layout means.
TEST_F(Textures, EachFormatHasItsTexelLayout) {
    // The raw value is split into its fields and widened to 8 bits. 0x7C1F in X1R5G5B5 has red 31,
    // green 0 and blue 31; the top bit is unused, so alpha still reads 0xFF. In A1R5G5B5 that bit
    // is alpha: 0x03E0 is full green with alpha 0. A 4-bit 8 becomes 0x88.
    const struct {
        D3DFORMAT format;
        int bytes;
        uint32_t raw;  // a texel value written through LockRect
        uint32_t argb; // what it means
    } cases[] = {
        {D3DFMT_R3G3B2, 1, 0xE3, 0xFFFF00FFu},
        {D3DFMT_R5G6B5, 2, 0xF81F, 0xFFFF00FFu},
        {D3DFMT_X1R5G5B5, 2, 0x7C1F, 0xFFFF00FFu},
        {D3DFMT_A1R5G5B5, 2, 0x03E0, 0x0000FF00u},
        {D3DFMT_A4R4G4B4, 2, 0x8F0F, 0x88FF00FFu},
        {D3DFMT_R8G8B8, 3, 0x123456, 0xFF123456u},
        {D3DFMT_A8R8G8B8, 4, 0x80123456, 0x80123456u},
        {D3DFMT_X8R8G8B8, 4, 0x00123456, 0xFF123456u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        auto tex = Create(4, 2, c.format);
        ASSERT_TRUE(tex);
        EXPECT_EQ(Desc(tex.Get()).Format, c.format);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Rows have no padding, not even with 3-byte texels, where four of them give a pitch of
        // 12.
        EXPECT_EQ(lr.Pitch, 4 * c.bytes);
        // The refused lock is given the same lr that the writes below go through, so it must leave
        // pBits and Pitch as they were.
        EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL); // already locked
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * c.bytes, &c.raw,
                            size_t(c.bytes));
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
        EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);
        // (3, 1) is the last texel, so a wrong pitch or texel size would show here.
        EXPECT_EQ(RawTexel(tex.Get(), 3, 1), c.raw);

        // Sampled with SELECTARG1 and no blending, the back buffer shows the texel's meaning.
        IDirect3DDevice8* d = s_->Dev();
        // With blending on, a texel with alpha 0 such as the A1R5G5B5 one could not be read back
        // from the target unchanged.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->BeginScene();
        s_->Draw(CellQuad(0, 0, 4, 2, 0xFFFFFFFFu, 4, 2, 0, 0, 4, 2), tex.Get());
        d->EndScene();
        EXPECT_EQ(s_->Read().At(1, 1), c.argb);
    }
}

TEST_F(Textures, LockingPartOfATextureAddressesThatPart) {
    auto tex = Create(8, 8, D3DFMT_A1R5G5B5);
    D3DLOCKED_RECT lr{};
    // Left 2, top 3, right 5, bottom 7; the right and bottom edges are outside the rectangle, so
    // it covers 3 by 4 texels.
    RECT r{2, 3, 5, 7};
    ASSERT_EQ(tex->LockRect(0, &lr, &r, 0), D3D_OK);
    // The pitch is that of the whole texture, 8 * 2 = 16 bytes, not of the 3 locked columns. pBits
    // therefore starts 3 * 16 + 2 * 2 = 52 bytes into the level.
    EXPECT_EQ(lr.Pitch, 16);
    const uint16_t white = 0xFFFF;
    std::memcpy(lr.pBits, &white, 2); // texel (2, 3)
    tex->UnlockRect(0);
    EXPECT_EQ(RawTexel(tex.Get(), 2, 3), 0xFFFFu);
    // The left neighbour is still 0: a new texture starts cleared, and the write did not land one
    // texel early.
    EXPECT_EQ(RawTexel(tex.Get(), 1, 3), 0u);
    // The right edge 9 is past the width of 8, and the lock is refused rather than cut to fit.
    RECT outside{6, 6, 9, 8};
    EXPECT_EQ(tex->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(tex->LockRect(1, &lr, nullptr, 0), D3DERR_INVALIDCALL);
}

// The game's transparent pictures: pure green becomes 0, the rest of the texture is 0.
TEST_F(Textures, LoaderAppliesTheColourKeyAndClearsOutsideThePicture) {
    const std::vector<uint8_t> bmp = KeyedBmp(19, 13);
    ComPtr<IDirect3DTexture8> tex;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(bmp, D3DFMT_A1R5G5B5, 0xFF00FF00u, tex, 0, 0, &info), D3D_OK);
    EXPECT_EQ(info.Width, 19u);
    EXPECT_EQ(info.Height, 13u);
    // info describes the picture in the file, so its size is not rounded and its format is not the
    // A1R5G5B5 asked for.
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    const D3DSURFACE_DESC desc = Desc(tex.Get());
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.Format, D3DFMT_A1R5G5B5);
    EXPECT_EQ(RawTexel(tex.Get(), 0, 0), 0u);  // key on the border
    EXPECT_EQ(RawTexel(tex.Get(), 5, 5), 0u);  // key on the diagonal
    EXPECT_EQ(RawTexel(tex.Get(), 25, 3), 0u); // right of the picture
    EXPECT_EQ(RawTexel(tex.Get(), 3, 14), 0u); // below it
    // Pixel (3, 1): red 200 - 15 = 185, green 60 + 9 = 69, blue 40 + 6 = 46, opaque.
    const uint32_t expected = 0x8000u | (((185 * 31 + 127) / 255) << 10) |
                              (((69 * 31 + 127) / 255) << 5) | ((46 * 31 + 127) / 255);
    // With 5 bits each, 185 gives 22, 69 gives 8 and 46 gives 6; with the alpha bit the texel is
    // 0xD906.
    EXPECT_EQ(RawTexel(tex.Get(), 3, 1), expected);

    // Without a key the green pixels stay.
    ASSERT_EQ(Load(bmp, D3DFMT_A1R5G5B5, 0, tex), D3D_OK);
    // Green 31 shifted by 5 is 0x03E0, and the alpha bit 0x8000 is set because the pixel is
    // opaque.
    EXPECT_EQ(RawTexel(tex.Get(), 0, 0), 0x83E0u);
    // Opaque pictures in 3-3-2, as the reference device keeps it; black texels are all zero.
    ASSERT_EQ(Load(bmp, D3DFMT_R3G3B2, 0xFF00FF00u, tex), D3D_OK);
    EXPECT_EQ(Desc(tex.Get()).Format, D3DFMT_R3G3B2);
    // 3-3-2 has no alpha, so a keyed pixel can't be told from a black one here.
    EXPECT_EQ(RawTexel(tex.Get(), 0, 0), 0u);
    // Red 5, green 2 and blue 1 make 0xA9; blue has two bits, hence the factor 3 instead of 7.
    EXPECT_EQ(RawTexel(tex.Get(), 3, 1),
              ((185 * 7 + 127) / 255 << 5) | ((69 * 7 + 127) / 255 << 2) | (46 * 3 + 127) / 255);
}

TEST_F(Textures, LoaderSizesAndCropsWithoutScaling) {
    const std::vector<uint8_t> bmp = KeyedBmp(19, 13);
    ComPtr<IDirect3DTexture8> tex;
    ASSERT_EQ(Load(bmp, D3DFMT_A8R8G8B8, 0, tex, D3DX_DEFAULT, D3DX_DEFAULT), D3D_OK);
    EXPECT_EQ(Desc(tex.Get()).Width, 32u);
    // A requested size is rounded up like a created one, so 40 becomes 64, while the picture keeps
    // its 19 by 13 pixels in the top left corner.
    ASSERT_EQ(Load(bmp, D3DFMT_A8R8G8B8, 0, tex, 64, 40), D3D_OK);
    EXPECT_EQ(Desc(tex.Get()).Width, 64u);
    EXPECT_EQ(Desc(tex.Get()).Height, 64u);
    // The picture's last pixel, green because no key was given; the next texel to the right is
    // already outside and 0.
    EXPECT_EQ(RawTexel(tex.Get(), 18, 12), 0xFF00FF00u);
    EXPECT_EQ(RawTexel(tex.Get(), 19, 12), 0u);
    ASSERT_EQ(Load(bmp, D3DFMT_A8R8G8B8, 0, tex, 8, 8), D3D_OK);
    EXPECT_EQ(Desc(tex.Get()).Width, 8u);
    EXPECT_EQ(RawTexel(tex.Get(), 7, 7), 0xFF00FF00u); // the diagonal, not a scaled picture
}

// Makes a PNG in memory from a function that gives the ARGB value at (x, y), so a test can compute
// the texel it expects from the same function.
std::vector<uint8_t> RgbaPng(int w, int h, const std::function<uint32_t(int, int)>& argbAt) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = argbAt(x, y);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(w);
    img.height = png_uint_32(h);
    // On a little-endian machine a 0xAARRGGBB value lies in memory as blue, green, red, alpha,
    // which is the byte order this format names.
    img.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng just works out the size; the second call writes the bytes. A
    // row stride of 0 means rows without padding.
    png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> bytes(size);
    png_image_write_to_memory(&img, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    return bytes;
}

TEST_F(Textures, PngKeepsItsAlpha) {
    const auto png = RgbaPng(5, 3, [](int x, int y) { return PatternTexel(x, y); });
    ComPtr<IDirect3DTexture8> tex;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(png, D3DFMT_A8R8G8B8, 0, tex, 0, 0, &info), D3D_OK);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(RawTexel(tex.Get(), 4, 2), PatternTexel(4, 2));
    ASSERT_EQ(Load(png, D3DFMT_A4R4G4B4, 0, tex), D3D_OK);
    const uint32_t p = PatternTexel(1, 2);
    // Rounds 8 bits to the nearest of 16 levels: 128 gives 2047 / 255 = 8, and 255 gives 15.
    auto n4 = [](uint32_t v) { return (v * 15 + 127) / 255; };
    EXPECT_EQ(RawTexel(tex.Get(), 1, 2), (n4(p >> 24) << 12) | (n4((p >> 16) & 255) << 8) |
                                             (n4((p >> 8) & 255) << 4) | n4(p & 255));
}

TEST_F(Textures, LoaderRefusesBadDataAndOversizedPictures) {
    const std::vector<uint8_t> bmp = KeyedBmp(19, 13);
    const std::vector<uint8_t> png = RgbaPng(19, 13, PatternTexel);
    ComPtr<IDirect3DTexture8> tex;
    for (const auto* data : {&bmp, &png}) {
        // The cuts fall in the headers, in the middle and one byte before the end. In a PNG, 10
        // bytes end just after the signature and 30 inside the checksum of the first chunk.
        for (size_t cut : {size_t(10), size_t(30), data->size() / 2, data->size() - 1}) {
            const std::vector<uint8_t> truncated(data->begin(), data->begin() + ptrdiff_t(cut));
            EXPECT_EQ(Load(truncated, D3DFMT_A8R8G8B8, 0, tex), D3DXERR_INVALIDDATA) << cut;
            // A failed load leaves no texture behind, not even a partly filled one.
            EXPECT_FALSE(tex);
        }
    }
    // 0x42 is the letter B, so the data starts "BB": close to the "BM" of a BMP, but neither that
    // nor a PNG signature.
    EXPECT_EQ(Load(std::vector<uint8_t>(100, 0x42), D3DFMT_A8R8G8B8, 0, tex), D3DXERR_INVALIDDATA);
    // No data at all is a wrong call, with a different code from data that can't be decoded.
    EXPECT_EQ(Load({}, D3DFMT_A8R8G8B8, 0, tex), D3DERR_INVALIDCALL);
    // Declared sizes beyond the device's limit are refused before decoding.
    SetMaxTextureSizeForTests(16);
    // The width of 19 is over the limit of 16, though the height of 13 would fit.
    EXPECT_EQ(Load(bmp, D3DFMT_A8R8G8B8, 0, tex), D3DXERR_INVALIDDATA);
    EXPECT_EQ(Load(png, D3DFMT_A8R8G8B8, 0, tex), D3DXERR_INVALIDDATA);
    SetMaxTextureSizeForTests(32);
    // 19 rounds up to 32, exactly the new limit, so the same bytes now load.
    EXPECT_EQ(Load(bmp, D3DFMT_A8R8G8B8, 0, tex), D3D_OK);
}

} // namespace
