/*
 * Creates memory contexts and 32-bit bitmaps, and switches the bitmap, font and text settings a
 * context holds. Calls that change a context first look its handle up in one shared set, which
 * CreateCompatibleDC fills and DeleteDC empties. A context holds a reference to its selected
 * bitmap and font, taken on selection and given back on replacement or deletion. A non-stock
 * bitmap also records the context it is selected into, so that no second context can take it.
 */
#include "gdi/DeviceContext.h"

#include "gdi/Font.h"
#include "gdi/Objects.h"

#include <cstdlib>
#include <limits>
#include <unordered_set>
#include <utility>

namespace gdi {
namespace {

constexpr int64_t kMaxDibSide = 1 << 15;
constexpr uint64_t kMaxDibBytes = uint64_t{1} << 30;

// Every live context is registered, so that stale or foreign handles fail instead of crashing.
std::unordered_set<GdiDC*>& Contexts() {
    // Never deleted, so handles can still be checked while other statics are destroyed at exit.
    static auto& contexts = *new std::unordered_set<GdiDC*>();
    return contexts;
}

BitmapImpl* StockBitmap() {
    static BitmapImpl* bitmap = [] {
        auto* b = new BitmapImpl();
        b->width = b->height = 1;
        b->bits = static_cast<uint8_t*>(std::calloc(1, 4));
        RegisterObject(b, true);
        return b;
    }();
    return bitmap;
}

} // namespace

BitmapImpl::~BitmapImpl() {
    std::free(bits);
}

DCImpl* AsDC(HDC hdc) {
    // The handle is only compared by address until it is found, so a stale one is never
    // dereferenced.
    return Contexts().count(hdc) ? static_cast<DCImpl*>(hdc) : nullptr;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // Two 32-bit factors give at most 2^62 in magnitude, which fits in 64 bits.
    int64_t product = int64_t{number} * numerator;
    int64_t divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Halves round away from zero: for -5 * 1 / 2 the magnitude is (5 + 1) / 2 = 3 and the result
    // -3.
    const int64_t magnitude = ((product < 0 ? -product : product) + divisor / 2) / divisor;
    const int64_t result = product < 0 ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

HDC CreateCompatibleDC(HDC) {
    auto* dc = new DCImpl();
    dc->bitmap = StockBitmap();
    dc->font = StockFont();
    RetainObject(dc->bitmap);
    if (dc->font) RetainObject(dc->font);
    Contexts().insert(dc);
    return dc;
}

BOOL DeleteDC(HDC hdc) {
    DCImpl* dc = AsDC(hdc);
    if (!dc) return FALSE;
    Contexts().erase(dc);
    // The bitmap may outlive this context; a mark left behind would point at freed memory and keep
    // the bitmap out of other contexts.
    if (dc->bitmap->selectedInto == dc) dc->bitmap->selectedInto = nullptr;
    ReleaseObject(dc->bitmap);
    if (dc->font) ReleaseObject(dc->font);
    delete dc;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    // Cleared first, so every later failure leaves the caller with a null pointer.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section || offset != 0) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
        h.biCompression != BI_RGB)
        return nullptr;
    const int64_t width = h.biWidth;
    // Widened before abs, because the lowest 32-bit height has no positive 32-bit counterpart.
    const int64_t height = std::abs(int64_t{h.biHeight});
    // The side limit alone would allow 32768 * 32768 * 4 = 2^32 bytes; the byte limit stops at
    // 2^30, for example 16384 by 16384.
    if (width <= 0 || height == 0 || width > kMaxDibSide || height > kMaxDibSide ||
        static_cast<uint64_t>(width * height * 4) > kMaxDibBytes)
        return nullptr;
    void* memory = std::calloc(static_cast<size_t>(width * height), 4);
    if (!memory) return nullptr;
    auto* bitmap = new BitmapImpl();
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    bitmap->topDown = h.biHeight < 0;
    bitmap->bits = static_cast<uint8_t*>(memory);
    RegisterObject(bitmap, false);
    // The bitmap keeps ownership and frees this memory in its destructor, so the caller's pointer
    // is good only while the bitmap lives.
    if (bits) *bits = memory;
    return bitmap;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    DCImpl* dc = AsDC(hdc);
    ObjectEntry* entry = FindObject(object);
    if (!dc || !entry || entry->deletePending) return nullptr;
    if (auto* font = dynamic_cast<FontImpl*>(object)) {
        FontImpl* old = dc->font;
        if (old == font) return old;
        RetainObject(font);
        dc->font = font;
        if (old) ReleaseObject(old);
        return old;
    }
    auto* bitmap = dynamic_cast<BitmapImpl*>(object);
    if (!bitmap) return nullptr;
    BitmapImpl* old = dc->bitmap;
    if (old == bitmap) return old;
    // The stock bitmap is exempt because all new contexts start with it at once.
    if (!entry->stock && bitmap->selectedInto && bitmap->selectedInto != dc) return nullptr;
    RetainObject(bitmap);
    if (!entry->stock) bitmap->selectedInto = dc;
    dc->bitmap = bitmap;
    if (old->selectedInto == dc) old->selectedInto = nullptr;
    ReleaseObject(old);
    return old;
}

int SetMapMode(HDC hdc, int mode) {
    // MM_TEXT is the only mode, so it is also the previous mode to report.
    if (!AsDC(hdc) || mode != MM_TEXT) return 0;
    return MM_TEXT;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    DCImpl* dc = AsDC(hdc);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->textColor, color);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    DCImpl* dc = AsDC(hdc);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->bkColor, color);
}

int SetBkMode(HDC hdc, int mode) {
    DCImpl* dc = AsDC(hdc);
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    return std::exchange(dc->bkMode, mode);
}

UINT SetTextAlign(HDC hdc, UINT align) {
    DCImpl* dc = AsDC(hdc);
    if (!dc) return GDI_ERROR;
    return std::exchange(dc->align, align);
}

int GetDeviceCaps(HDC, int index) {
    return index == LOGPIXELSX || index == LOGPIXELSY ? kLogPixels : 0;
}

} // namespace gdi
