/// @file
/// The Direct3D 8 operations the engine draws through: counted interfaces, the values the engine
/// passes, and Direct3DCreate8. The devices that stand behind them are listed in d3d8/Devices.h:
/// D3DDEVTYPE_HAL is an OpenGL device on the window, D3DDEVTYPE_REF a software reference device
/// that renders into memory, D3DDEVTYPE_NULLREF a device that draws nothing.
#pragma once

#include "d3d8/ComPtr.h"
#include "win/Windows.h"

#include <cstdint>

namespace d3d8 {

using win::BOOL;
using win::BYTE;
using win::DWORD;
using win::FAILED;
using win::FALSE;
using win::HRESULT;
using win::HWND;
using win::LONG;
using win::RECT;
using win::SUCCEEDED;
using win::TRUE;
using win::UINT;
using win::WORD;
using D3DCOLOR = DWORD; ///< 0xAARRGGBB

constexpr UINT D3D_SDK_VERSION = 220;
constexpr UINT D3DADAPTER_DEFAULT = 0;

/// Results.
constexpr HRESULT D3D_OK = 0;
// Failures have the top bit set, which makes them negative as a signed HRESULT; the literals are
// unsigned, hence the casts.
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
// In Direct3D 8 a lost device cannot be restored yet, so the caller waits; D3DERR_DEVICENOTRESET
// says that Reset may now be tried.
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

// Channels are named from the highest bit down: D3DFMT_A8R8G8B8 has alpha in bits 24 to 31, so its
// bytes in little-endian memory run blue, green, red, alpha. X marks bits that carry nothing.
enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_D16 = 80,
};

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_NULLREF = 4 };
// Under Direct3D 8's rules, resources in the default pool must be released before Reset and made
// again after it; managed ones survive it.
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1 };
enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1 };
enum D3DRESOURCETYPE : uint32_t { D3DRTYPE_TEXTURE = 3 };
// A fan shares its first vertex among its triangles, so n triangles take n + 2 vertices: a quad is
// 4 vertices and a primitive count of 2.
enum D3DPRIMITIVETYPE : uint32_t { D3DPT_TRIANGLEFAN = 6 };

// Values travel as plain DWORDs, and the state decides their meaning: the two blend states take a
// D3DBLEND, D3DRS_CULLMODE a D3DCULL, D3DRS_ZENABLE a D3DZBUFFERTYPE.
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_LIGHTING = 137,
};

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
};

// The pixel written is source * SRCBLEND + destination * DESTBLEND. SRCALPHA with INVSRCALPHA is
// ordinary transparency: at alpha 0.25, a source of 0.8 over 0.4 gives 0.2 + 0.3 = 0.5. ONE with
// ONE adds.
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};

// The modulating operations multiply both arguments, then scale and clamp to 1: 0.5 and 0.5 give
// 0.25, 0.5 with 2X and 1 with 4X. D3DTOP_DISABLE as a stage's colour operation also ends the
// stages after it.
enum D3DTEXTUREOP : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
};

/// Texture-stage arguments. At stage 0 the current colour is the diffuse colour.
constexpr DWORD D3DTA_DIFFUSE = 0;
constexpr DWORD D3DTA_CURRENT = 1;
constexpr DWORD D3DTA_TEXTURE = 2;

enum D3DTEXTUREFILTERTYPE : uint32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1 };
// Names the winding that is thrown away, not the one that is kept.
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
enum D3DFILLMODE : uint32_t { D3DFILL_SOLID = 3 };

// Flags combined to describe a vertex, its fields lying in this order: four floats of position
// already in screen space, a 4-byte colour, two floats of texture coordinates. All three make
// 0x144 and a stride of 16 + 4 + 8 = 28 bytes.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_TEX1 = 0x100;

constexpr DWORD D3DUSAGE_WRITEONLY = 0x008;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

constexpr DWORD D3DLOCK_READONLY = 0x0010;
// The old contents are given up, so the caller must write again everything it will draw from.
// Direct3D 8 allows this only on resources made with D3DUSAGE_DYNAMIC.
constexpr DWORD D3DLOCK_DISCARD = 0x2000;

constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;

constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;

constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr UINT D3DPRESENT_RATE_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 1;
// Presents without waiting for the vertical retrace, where D3DPRESENT_INTERVAL_ONE waits for one.
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

constexpr DWORD D3DSGR_NO_CALIBRATION = 0;

// In Direct3D 8 a windowed device needs the desktop's format as BackBufferFormat, which
// GetAdapterDisplayMode gives, and leaves both FullScreen_ fields at their 0 defaults.
// AutoDepthStencilFormat counts only when EnableAutoDepthStencil is set.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
};

// Indexed by an 8-bit level, giving a 16-bit output. The ramp that changes nothing is i * 257,
// which takes 255 to 65535.
struct D3DGAMMARAMP {
    WORD red[256];
    WORD green[256];
    WORD blue[256];
};

// The right and bottom edges are exclusive: 0, 0, 640, 480 covers 640 by 480 pixels.
struct D3DRECT {
    LONG x1, y1, x2, y2;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    UINT Width;
    UINT Height;
};

// Pitch may exceed the bytes of a row's texels, so row y must be reached as pBits + y * Pitch,
// never by width alone.
struct D3DLOCKED_RECT {
    int32_t Pitch; ///< bytes from one row to the next
    void* pBits;   ///< first byte of the locked area
};

struct RGNDATA;

class IDirect3DDevice8;

// Adds nothing to the counted base; it lets SetTexture take a texture without naming its kind.
class IDirect3DBaseTexture8 : public IUnknown {};

class IDirect3DTexture8 : public IDirect3DBaseTexture8 {
public:
    virtual HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) = 0;
    /// Pitch and pBits give the texels of level 0 in the exact layout of the texture's format.
    virtual HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                             DWORD Flags) = 0;
    // Ends the access that LockRect gave; pBits must not be used after it.
    virtual HRESULT UnlockRect(UINT Level) = 0;
};

class IDirect3DVertexBuffer8 : public IUnknown {
public:
    // Offset and size are in bytes; 0 for both locks the whole buffer.
    virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DDevice8 : public IUnknown {
public:
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* pCaps) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) = 0;
    virtual HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect,
                            HWND hDestWindowOverride, const RGNDATA* pDirtyRegion) = 0;
    virtual void SetGammaRamp(DWORD Flags, const D3DGAMMARAMP* pRamp) = 0;
    // On success the caller owns the count of the new texture and must release it. Levels counts
    // the mipmaps, 0 asking for the full chain down to 1 by 1.
    virtual HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                  D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DTexture8** ppTexture) = 0;
    virtual HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                       IDirect3DVertexBuffer8** ppVertexBuffer) = 0;
    // Drawing calls belong between BeginScene and EndScene, and Present comes after EndScene.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // A Count of 0 with null pRects clears the whole target; Z and Stencil matter only when Flags
    // names their buffers.
    virtual HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                          DWORD Stencil) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) = 0;
    virtual HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) = 0;
    virtual HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                         DWORD* pValue) = 0;
    virtual HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                         DWORD Value) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                  UINT PrimitiveCount) = 0;
    // For fixed-function drawing the handle is the D3DFVF combination itself, which must match the
    // layout of the vertices in the stream.
    virtual HRESULT SetVertexShader(DWORD Handle) = 0;
    virtual HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData,
                                    UINT Stride) = 0;
};

class IDirect3D8 : public IUnknown {
public:
    virtual HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) = 0;
    /// Fails with D3DERR_NOTAVAILABLE when the window cannot carry the device: the OpenGL device
    /// needs an SDL window with an OpenGL context; the reference device takes any window.
    virtual HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                 DWORD BehaviorFlags,
                                 D3DPRESENT_PARAMETERS* pPresentationParameters,
                                 IDirect3DDevice8** ppReturnedDeviceInterface) = 0;
};

/// The system object, with a count of 1 (adopt it with ComPtr::Attach); nullptr when the SDK
/// version is not 220.
IDirect3D8* Direct3DCreate8(UINT SDKVersion);

} // namespace d3d8
