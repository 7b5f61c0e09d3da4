#include "picture/Picture.h"

#include <SDL.h>
#include <png.h>

#include <bit>
#include <cstring>

namespace picture {

namespace {

uint32_t Le16(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// ---- BMP ----

constexpr uint32_t kBiBitfields = 3, kBiAlphaBitfields = 6;

struct BmpHeader {
    uint32_t dataOffset = 0, headerSize = 0;
    int64_t width = 0, height = 0; // height < 0: rows top-down
    uint32_t bitCount = 0, compression = 0;
};

bool ReadBmpHeader(const uint8_t* d, size_t size, BmpHeader& h) {
    if (size < 14 + 12 || d[0] != 'B' || d[1] != 'M') return false;
    h.dataOffset = Le32(d + 10);
    h.headerSize = Le32(d + 14);
    if (h.headerSize < 12 || h.headerSize > size - 14) return false;
    if (h.headerSize == 12) { // OS/2 1.x: 16-bit unsigned sizes
        h.width = Le16(d + 18);
        h.height = Le16(d + 20);
        h.bitCount = Le16(d + 24);
        return true;
    }
    if (h.headerSize < 16) return false;
    h.width = int32_t(Le32(d + 18));
    h.height = int32_t(Le32(d + 22));
    h.bitCount = Le16(d + 28);
    h.compression = h.headerSize >= 20 ? Le32(d + 30) : 0;
    return true;
}

// An n-bit channel value as 8 bits: the top 8 bits of a wider one, the bits repeated for a
// narrower one (5-bit 31 gives 255, 5-bit 3 gives 24).
uint32_t ExpandBits(uint32_t v, int bits) {
    if (bits >= 8) return (v >> (bits - 8)) & 255;
    uint32_t out = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits)
        out |= shift >= 0 ? (v << shift) : (v >> -shift);
    return out & 255;
}

uint32_t Channel(uint32_t pixel, uint32_t mask, uint32_t fallback) {
    if (!mask) return fallback;
    const int shift = std::countr_zero(mask);
    const int bits = 32 - std::countl_zero(mask) - shift;
    return ExpandBits((pixel & mask) >> shift, bits);
}

// 16- and 32-bit pictures with colour masks, which SDL reads only for the few mask sets it knows.
// Handled here for every mask set of a Windows header.
bool DecodeBitfieldBmp(const uint8_t* d, size_t size, const BmpHeader& h, Pixels& out) {
    uint32_t masks[4] = {0, 0, 0, 0};
    const size_t maskAt = 14 + 40;
    const int count = h.compression == kBiAlphaBitfields ? 4 : 3;
    if (h.headerSize >= 52) {
        const int inHeader = h.headerSize >= 56 ? 4 : 3;
        for (int i = 0; i < inHeader; ++i) masks[i] = Le32(d + maskAt + 4 * i);
    } else {
        if (size < maskAt + 4 * size_t(count)) return false;
        for (int i = 0; i < count; ++i) masks[i] = Le32(d + maskAt + 4 * i);
    }
    if (h.bitCount == 16)
        for (uint32_t& m : masks) m &= 0xFFFF;
    const int w = int(h.width), hgt = int(h.height < 0 ? -h.height : h.height);
    const size_t rowBytes = ((size_t(w) * h.bitCount + 31) / 32) * 4;
    if (h.dataOffset > size || rowBytes * size_t(hgt) > size - h.dataOffset) return false;
    out.width = w;
    out.height = hgt;
    out.hasAlpha = masks[3] != 0;
    out.argb.resize(size_t(w) * size_t(hgt));
    for (int y = 0; y < hgt; ++y) {
        const int fileRow = h.height < 0 ? y : hgt - 1 - y;
        const uint8_t* src = d + h.dataOffset + size_t(fileRow) * rowBytes;
        uint32_t* dst = out.argb.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = h.bitCount == 16 ? Le16(src + 2 * x) : Le32(src + 4 * x);
            dst[x] = (Channel(p, masks[3], 255) << 24) | (Channel(p, masks[0], 0) << 16) |
                     (Channel(p, masks[1], 0) << 8) | Channel(p, masks[2], 0);
        }
    }
    return true;
}

bool DecodeBmp(const uint8_t* d, size_t size, uint32_t maxW, uint32_t maxH, Pixels& out) {
    BmpHeader h;
    if (!ReadBmpHeader(d, size, h)) return false;
    const int64_t absHeight = h.height < 0 ? -h.height : h.height;
    if (h.width <= 0 || absHeight <= 0 || h.width > int64_t(maxW) || absHeight > int64_t(maxH))
        return false;
    out.format = Format::Bmp;
    const bool windowsHeader = h.headerSize == 40 || h.headerSize == 52 || h.headerSize == 56 ||
                               h.headerSize == 108 || h.headerSize == 124;
    if (windowsHeader && (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) &&
        (h.bitCount == 16 || h.bitCount == 32))
        return DecodeBitfieldBmp(d, size, h, out);

    // SDL reads every layout but RLE8 and RLE4 as plain rows (refusing an unknown one only after
    // allocating the picture): those rows must all be in the data, else refuse before SDL
    // allocates the whole picture the header announces.
    const bool rle =
        (h.compression == 1 && h.bitCount == 8) || (h.compression == 2 && h.bitCount == 4);
    if (!rle) {
        const uint64_t rowBytes = (uint64_t(h.width) * h.bitCount + 31) / 32 * 4;
        if (h.dataOffset > size || rowBytes * uint64_t(absHeight) > size - h.dataOffset)
            return false;
    }

    SDL_RWops* rw = SDL_RWFromConstMem(d, int(size));
    if (!rw) return false;
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    if (!loaded) return false;
    if (loaded->format->BytesPerPixel == 2) {
        // SDL widens 5- and 6-bit channels by shifting; repeat the bits instead, so that white
        // stays white.
        const SDL_PixelFormat* f = loaded->format;
        out.width = loaded->w;
        out.height = loaded->h;
        out.argb.resize(size_t(out.width) * size_t(out.height));
        SDL_LockSurface(loaded);
        for (int y = 0; y < out.height; ++y) {
            const auto* src = reinterpret_cast<const uint16_t*>(
                static_cast<const uint8_t*>(loaded->pixels) + size_t(y) * size_t(loaded->pitch));
            for (int x = 0; x < out.width; ++x)
                out.argb[size_t(y) * size_t(out.width) + size_t(x)] =
                    0xFF000000u | (Channel(src[x], f->Rmask, 0) << 16) |
                    (Channel(src[x], f->Gmask, 0) << 8) | Channel(src[x], f->Bmask, 0);
        }
        SDL_UnlockSurface(loaded);
        SDL_FreeSurface(loaded);
        return true;
    }
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!surface) return false;
    out.width = surface->w;
    out.height = surface->h;
    out.hasAlpha = false; // SDL's reader takes colour-only pictures; the fourth byte is not alpha
    out.argb.resize(size_t(out.width) * size_t(out.height));
    SDL_LockSurface(surface);
    for (int y = 0; y < out.height; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch));
        uint32_t* dst = out.argb.data() + size_t(y) * size_t(out.width);
        for (int x = 0; x < out.width; ++x) dst[x] = src[x] | 0xFF000000u;
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return true;
}

// ---- PNG ----

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void ReadPngData(png_structp png, png_bytep out, size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->pos) png_error(png, "truncated data");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

void IgnoreWarning(png_structp, png_const_charp) {}
[[noreturn]] void QuietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Every chunk must lie inside the data and IEND must come: libpng would otherwise allocate what
// a broken length field claims before noticing that the data is not there.
bool ChunksFit(const uint8_t* d, size_t size) {
    size_t pos = 8;
    while (size - pos >= 12) {
        const uint32_t length = Be32(d + pos);
        if (length > 0x7FFFFFFFu || length > size - pos - 12) return false;
        const bool end = std::memcmp(d + pos + 4, "IEND", 4) == 0;
        pos += 12 + size_t(length);
        if (end) return true;
    }
    return false;
}

// Deflate packs at most 1032 bytes into one: image data shorter than that share of the filtered
// rows cannot hold the picture. Checked before libpng allocates the rows the header announces.
bool IdatCanHoldRows(const uint8_t* d, size_t size, uint32_t w, uint32_t h) {
    static const int channels[7] = {1, 0, 3, 1, 2, 0, 4}; // by colour type
    const uint32_t bitDepth = d[24], colorType = d[25];
    const int ch = colorType < 7 && channels[colorType] > 0 ? channels[colorType] : 1;
    const uint64_t rowBytes = (uint64_t(w) * uint64_t(ch) * bitDepth + 7) / 8;
    const uint64_t raw = uint64_t(h) * (1 + rowBytes);
    uint64_t idat = 0;
    for (size_t pos = 8; size - pos >= 12;) {
        const uint32_t length = Be32(d + pos);
        if (std::memcmp(d + pos + 4, "IDAT", 4) == 0) idat += length;
        if (std::memcmp(d + pos + 4, "IEND", 4) == 0) break;
        pos += 12 + size_t(length);
    }
    return raw <= idat * 1032 + 64;
}

// libpng reports errors by a long jump back into this frame, which owns nothing with a
// destructor; the pixels and row pointers belong to the caller.
bool ReadPng(png_structp png, png_infop info, Pixels* out, std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    out->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!out->hasAlpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected layout");
    out->width = int(w);
    out->height = int(h);
    out->argb.resize(size_t(w) * h);
    rows->resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        (*rows)[y] = reinterpret_cast<png_bytep>(out->argb.data() + size_t(y) * w);
    png_read_image(png, rows->data());
    return true;
}

bool DecodePng(const uint8_t* d, size_t size, uint32_t maxW, uint32_t maxH, Pixels& out) {
    // Signature, then IHDR must come first: check its sizes before libpng allocates anything.
    if (size < 8 + 8 + 13 + 4 || png_sig_cmp(d, 0, 8) != 0) return false;
    if (Be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
    const uint32_t w = Be32(d + 16), h = Be32(d + 20);
    if (w == 0 || h == 0 || w > maxW || h > maxH) return false;
    if (!ChunksFit(d, size) || !IdatCanHoldRows(d, size, w, h)) return false;

    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, IgnoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, maxW, maxH);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8u << 20);
    PngSource src{d, size, 0};
    png_set_read_fn(png, &src, ReadPngData);
    std::vector<png_bytep> rows;
    out.format = Format::Png;
    const bool ok = ReadPng(png, info, &out, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        out.argb.clear();
        return false;
    }
    if (!out.hasAlpha)
        for (uint32_t& p : out.argb) p |= 0xFF000000u;
    return true;
}

} // namespace

bool Decode(const void* data, size_t size, uint32_t maxWidth, uint32_t maxHeight, Pixels& out) {
    out = Pixels{};
    if (!data || size < 2) return false;
    const auto* d = static_cast<const uint8_t*>(data);
    if (d[0] == 'B' && d[1] == 'M') return DecodeBmp(d, size, maxWidth, maxHeight, out);
    if (size >= 8 && png_sig_cmp(d, 0, 8) == 0) return DecodePng(d, size, maxWidth, maxHeight, out);
    return false;
}

} // namespace picture
