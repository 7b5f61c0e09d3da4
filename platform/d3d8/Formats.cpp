/*
 * Converts texels between their packed formats and 32-bit ARGB, one at a time or by rectangle.
 * Multi-byte texels are put together byte by byte, lowest first, so neither the machine's byte
 * order nor the alignment of the pointer matters. The three switches must list the same formats:
 * one missing from them has size 0, decodes to 0 and is not written at all.
 */
#include "d3d8/Formats.h"

namespace d3d8::detail {

int BytesPerTexel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R3G3B2:
        return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return 2;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    default:
        return 0;
    }
}

// Low byte first: the bytes 00 F8 give 0xF800, full red in R5G6B5.
static uint32_t load16(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}
static void store16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint32_t DecodeTexel(D3DFORMAT format, const uint8_t* p) {
    switch (format) {
    case D3DFMT_R3G3B2: {
        // Three bits red, three green, two blue: 0x49 splits into 2, 2 and 1, which expand to 73,
        // 73 and 85, giving 0xFF494955.
        const uint32_t v = p[0];
        return 0xFF000000u | (Expand3(v >> 5) << 16) | (Expand3((v >> 2) & 7) << 8) |
               Expand2(v & 3);
    }
    case D3DFMT_R5G6B5:
        return Decode565(load16(p));
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const uint32_t v = load16(p);
        // The top bit is alpha only in the A format: 0x7C00 reads as 0x00FF0000 in A1R5G5B5 but as
        // 0xFFFF0000 in X1R5G5B5.
        const uint32_t a = (format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF000000u : 0;
        return a | (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) |
               Expand5(v & 31);
    }
    case D3DFMT_A4R4G4B4: {
        const uint32_t v = load16(p);
        return (Expand4(v >> 12) << 24) | (Expand4((v >> 8) & 15) << 16) |
               (Expand4((v >> 4) & 15) << 8) | Expand4(v & 15);
    }
    case D3DFMT_R8G8B8:
        return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                           (uint32_t(p[3]) << 24);
        // EncodeTexel stores 0 in the unused byte, so without forcing alpha here such texels would
        // read back as transparent.
        return format == D3DFMT_X8R8G8B8 ? (v | 0xFF000000u) : v;
    }
    default:
        return 0;
    }
}

void EncodeTexel(D3DFORMAT format, uint32_t argb, uint8_t* p) {
    const uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    switch (format) {
    case D3DFMT_R3G3B2:
        p[0] = uint8_t((Narrow(r, 7) << 5) | (Narrow(g, 7) << 2) | Narrow(b, 3));
        break;
    case D3DFMT_R5G6B5:
        // Rounds to the nearest step instead of cutting off low bits: grey 0x808080 gives 16, 32
        // and 16, stored as 0x8410.
        store16(p, (Narrow(r, 31) << 11) | (Narrow(g, 63) << 5) | Narrow(b, 31));
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        // One bit of alpha, split at the middle: 127 becomes 0, and 128 becomes 1, which decodes
        // as 255.
        const uint32_t top = (format == D3DFMT_A1R5G5B5 && a >= 128) ? 0x8000u : 0;
        store16(p, top | (Narrow(r, 31) << 10) | (Narrow(g, 31) << 5) | Narrow(b, 31));
        break;
    }
    case D3DFMT_A4R4G4B4:
        store16(p, (Narrow(a, 15) << 12) | (Narrow(r, 15) << 8) | (Narrow(g, 15) << 4) |
                       Narrow(b, 15));
        break;
    case D3DFMT_R8G8B8:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        p[3] = format == D3DFMT_A8R8G8B8 ? uint8_t(a) : 0;
        break;
    default:
        break;
    }
}

// The pitch counts bytes but dstStride counts values. Only the source is offset by (x, y); the
// caller has to point dst at the matching place. Nothing is checked against the image's size, so
// the rectangle must lie inside it.
void DecodeRect(D3DFORMAT format, const uint8_t* bits, int pitch, int x, int y, int w, int h,
                uint32_t* dst, int dstStride) {
    const int bpt = BytesPerTexel(format);
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = bits + size_t(y + row) * size_t(pitch) + size_t(x) * size_t(bpt);
        uint32_t* out = dst + size_t(row) * size_t(dstStride);
        // Spares the commonest 32-bit layout a switch per texel. It must give the same values as
        // DecodeTexel does for this format.
        if (format == D3DFMT_A8R8G8B8) {
            for (int i = 0; i < w; ++i, src += 4)
                out[i] = uint32_t(src[0]) | (uint32_t(src[1]) << 8) | (uint32_t(src[2]) << 16) |
                         (uint32_t(src[3]) << 24);
        } else {
            for (int i = 0; i < w; ++i, src += bpt) out[i] = DecodeTexel(format, src);
        }
    }
}

} // namespace d3d8::detail
