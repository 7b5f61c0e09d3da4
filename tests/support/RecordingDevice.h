// A recording Direct3D object for tests: devices it makes wrap a real reference device, log every
// call that matters as text, and answer device loss, resets, capabilities and creation the way a
// test scripts them.
#pragma once

#include "d3d8/D3D8.h"
#include "d3d8/D3D8Extras.h"

#include <string>
#include <vector>

namespace zt {

struct DeviceScript {
    std::vector<std::string> log;                     // one line per call
    std::vector<d3d8::D3DPRESENT_PARAMETERS> created; // parameters of each CreateDevice call
    std::vector<d3d8::D3DDEVTYPE> types;              // device type of each CreateDevice call
    std::vector<d3d8::D3DPRESENT_PARAMETERS> resets;  // parameters of each Reset call
    int failCreateDevice = 0;                         // so many CreateDevice calls fail first
    bool failCaps = false;
    bool nullDirect3D = false; // Direct3DCreate8 gives nullptr
    d3d8::HRESULT coop = 0;    // what TestCooperativeLevel answers
    int failResets = 0;        // so many Reset calls fail first (each success clears coop)
    d3d8::D3DFORMAT desktop = d3d8::D3DFMT_X8R8G8B8;
    // Device loss as the real device behind reports it (driven with d3d8::ForceDeviceState on
    // InnerDevice) instead of `coop` and `failResets`.
    bool realLoss = false;

    // Log lines that start with `prefix`.
    std::vector<std::string> Calls(const std::string& prefix) const;
    void Clear() { log.clear(); }
};

// Installs the recording Direct3D object as what Direct3DCreate8 returns, until destroyed.
class RecordingDirect3D {
public:
    explicit RecordingDirect3D(DeviceScript& script);
    ~RecordingDirect3D();
    RecordingDirect3D(const RecordingDirect3D&) = delete;
    RecordingDirect3D& operator=(const RecordingDirect3D&) = delete;
};

// The real reference device behind a recording device (nullptr for other devices).
d3d8::IDirect3DDevice8* InnerDevice(d3d8::IDirect3DDevice8* device);

} // namespace zt
