/// @file
/// What the devices offer beyond the Direct3D 8 operations: reading the back buffer back (for
/// screenshots and tests), saving it as PNG, and hooks that let tests drive device loss, creation
/// and capabilities.
#pragma once

#include "d3d8/D3D8.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d8 {

/// Copies the back buffer of a device made by Direct3DCreate8 as 0xAARRGGBB values, top row first,
/// width * height of them. Formats without alpha read with alpha 255. Pending drawing is finished
/// first. E_INVALIDARG for any other device.
HRESULT ReadBackBuffer(IDirect3DDevice8* device, std::vector<uint32_t>& argb, int& width,
                       int& height);

/// The threads a device made by Direct3DCreate8 draws with: the reference device's count
/// (ZARVO_THREADS, else one per core), 0 for a device that does not draw on threads of its own
/// or any other device.
int DrawingThreads(IDirect3DDevice8* device);

/// Writes 0xAARRGGBB pixels (top row first) as an 8-bit RGBA PNG file. False when the file cannot
/// be written.
bool SaveArgbAsPng(const std::string& path, const std::vector<uint32_t>& argb, int width,
                   int height);

/// Device loss as a test sees it.
enum class DeviceStateOverride {
    None,     ///< follow the window again; a device that was lost then waits for Reset
    Lost,     ///< TestCooperativeLevel and Present answer D3DERR_DEVICELOST, Reset fails
    NotReset, ///< TestCooperativeLevel answers D3DERR_DEVICENOTRESET until a successful Reset
};
HRESULT ForceDeviceState(IDirect3DDevice8* device, DeviceStateOverride state);
/// The next `count` calls of Reset fail with D3DERR_INVALIDCALL and change nothing.
HRESULT FailNextResets(IDirect3DDevice8* device, int count);

/// Overrides MaxTextureWidth / MaxTextureHeight of every device (0 restores the devices' own limit,
/// 2048 or less when OpenGL cannot hold that).
void SetMaxTextureSizeForTests(UINT size);
/// Overrides the format GetAdapterDisplayMode reports (D3DFMT_UNKNOWN restores the desktop's).
void SetDesktopFormatForTests(D3DFORMAT format);
/// Replaces Direct3DCreate8 (a test may return nullptr, or a wrapper around the real object made
/// by RealDirect3DCreate8). An empty function restores the real one.
void SetDirect3DCreate8Hook(std::function<IDirect3D8*(UINT)> hook);
IDirect3D8* RealDirect3DCreate8(UINT SDKVersion);

} // namespace d3d8
