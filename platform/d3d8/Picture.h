// Decoding of BMP and PNG picture data into ARGB pixels, for the texture loader.
#pragma once

#include "d3d8/D3DX8.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3d8::detail {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb; // top row first
    bool hasAlpha = false;      // false: every pixel is opaque
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
};

// Decodes BMP (through SDL, with bit-field layouts read here) or PNG (through libpng). Declared
// sizes are checked against maxWidth x maxHeight before anything is allocated for the pixels.
// D3DXERR_INVALIDDATA for unknown, truncated, corrupt or oversized data.
HRESULT DecodePicture(const void* data, size_t size, UINT maxWidth, UINT maxHeight, Picture& out);

} // namespace d3d8::detail
