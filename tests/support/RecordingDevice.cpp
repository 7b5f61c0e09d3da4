/*
 * Puts logging wrappers between the code under test and a Direct3D 8 reference device. The hook
 * set by RecordingDirect3D hands out a RecordingD3D, whose CreateDevice makes the inner device and
 * puts a RecordingDevice around it. Both write to the caller's DeviceScript, held by reference, so
 * the script must outlive them. A logged call adds its line first and then goes to the inner
 * device, unless the script answers in its place.
 */
#include "support/RecordingDevice.h"

#include "win/Windows.h"

#include <sstream>

using namespace d3d8;

namespace zt {

// Compares only the first prefix.size() characters, so "SetTexture" also finds "SetTexture nil"
// and the "SetTextureStageState" lines. An empty prefix returns the whole log.
std::vector<std::string> DeviceScript::Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : log)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

namespace {

class RecordingDevice : public IDirect3DDevice8 {
public:
    RecordingDevice(DeviceScript& script, IDirect3DDevice8* inner, HWND hidden)
        : s_(script), hidden_(hidden) {
        inner_.Attach(inner);
    }
    IDirect3DDevice8* Inner() const { return inner_.Get(); }

    HRESULT TestCooperativeLevel() override {
        s_.log.push_back("TestCooperativeLevel");
        // With `realLoss` the inner device's own state decides. Otherwise the scripted `coop` is
        // the answer, and it stays until a Reset gets past its scripted failures.
        if (s_.realLoss) return inner_->TestCooperativeLevel();
        return s_.coop;
    }
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
        s_.log.push_back("GetDeviceCaps");
        if (s_.failCaps) return D3DERR_INVALIDCALL;
        return inner_->GetDeviceCaps(caps);
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override {
        s_.log.push_back("Reset");
        // Kept as the caller passed them, before the copy below is changed; resets that are
        // scripted to fail are kept as well.
        s_.resets.push_back(*pp);
        // Each failure uses up one count: with `failResets` at 2, two calls fail and the third
        // goes through. `coop` is untouched on these failures, so a scripted loss lasts through
        // them.
        if (!s_.realLoss && s_.failResets > 0) {
            --s_.failResets;
            return D3DERR_INVALIDCALL;
        }
        s_.coop = D3D_OK;
        // The inner device gets a changed copy, so what the caller passed is not written to. It is
        // windowed on the hidden window, and a back buffer format other than R5G6B5 becomes
        // A8R8G8B8.
        D3DPRESENT_PARAMETERS windowed = *pp;
        windowed.Windowed = -1;
        windowed.hDeviceWindow = hidden_;
        if (windowed.BackBufferFormat != D3DFMT_R5G6B5) windowed.BackBufferFormat = D3DFMT_A8R8G8B8;
        return inner_->Reset(&windowed);
    }
    HRESULT Present(const RECT* a, const RECT* b, HWND w, const RGNDATA* r) override {
        s_.log.push_back("Present");
        (void)w;
        // The caller's window is dropped: with a null override the frame goes to the device window
        // from the parameters, which is the hidden one.
        return inner_->Present(a, b, nullptr, r);
    }
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override {
        s_.log.push_back("SetGammaRamp");
        inner_->SetGammaRamp(flags, ramp);
    }
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                          IDirect3DTexture8** out) override {
        std::ostringstream o;
        // The format is logged as its number, so a 256 by 128 A8R8G8B8 texture gives
        // "CreateTexture 256x128 21".
        o << "CreateTexture " << w << "x" << h << " " << f;
        s_.log.push_back(o.str());
        return inner_->CreateTexture(w, h, levels, usage, f, pool, out);
    }
    HRESULT CreateVertexBuffer(UINT len, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** out) override {
        std::ostringstream o;
        o << "CreateVertexBuffer " << len << " " << usage << " " << fvf << " " << pool;
        s_.log.push_back(o.str());
        return inner_->CreateVertexBuffer(len, usage, fvf, pool, out);
    }
    HRESULT BeginScene() override {
        s_.log.push_back("BeginScene");
        return inner_->BeginScene();
    }
    HRESULT EndScene() override {
        s_.log.push_back("EndScene");
        return inner_->EndScene();
    }
    HRESULT Clear(DWORD n, const D3DRECT* r, DWORD flags, D3DCOLOR c, float z, DWORD st) override {
        std::ostringstream o;
        // std::hex acts only on what follows it: flags 1 with colour 0xFF000000 give "Clear 1
        // ff000000".
        o << "Clear " << flags << " " << std::hex << c;
        s_.log.push_back(o.str());
        return inner_->Clear(n, r, flags, c, z, st);
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE st, DWORD v) override {
        std::ostringstream o;
        o << "SetRenderState " << st << " " << v;
        s_.log.push_back(o.str());
        return inner_->SetRenderState(st, v);
    }
    // State reads pass through without a log line, so a test that checks states leaves the log as
    // it was.
    HRESULT GetRenderState(D3DRENDERSTATETYPE st, DWORD* v) override {
        return inner_->GetRenderState(st, v);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* t) override {
        // The line tells binding from unbinding but does not name the stage.
        s_.log.push_back(t ? "SetTexture" : "SetTexture nil");
        return inner_->SetTexture(stage, t);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override {
        return inner_->GetTextureStageState(stage, t, v);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
        std::ostringstream o;
        o << "SetTextureStageState " << stage << " " << t << " " << v;
        s_.log.push_back(o.str());
        return inner_->SetTextureStageState(stage, t, v);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        s_.log.push_back("DrawPrimitive");
        return inner_->DrawPrimitive(type, start, count);
    }
    HRESULT SetVertexShader(DWORD h) override {
        std::ostringstream o;
        o << "SetVertexShader " << h;
        s_.log.push_back(o.str());
        return inner_->SetVertexShader(h);
    }
    HRESULT SetStreamSource(UINT n, IDirect3DVertexBuffer8* vb, UINT stride) override {
        std::ostringstream o;
        // The pointer is reduced to "buffer" or "nil", since an address can differ from run to run
        // and could not be compared with expected text.
        o << "SetStreamSource " << n << " " << (vb ? "buffer" : "nil") << " " << stride;
        s_.log.push_back(o.str());
        return inner_->SetStreamSource(n, vb, stride);
    }

private:
    DeviceScript& s_;
    HWND hidden_;
    ComPtr<IDirect3DDevice8> inner_;
};

class RecordingD3D : public IDirect3D8 {
public:
    explicit RecordingD3D(DeviceScript& s) : s_(s) { real_.Attach(RealDirect3DCreate8(220)); }
    ~RecordingD3D() override { win::DestroyWindow(hidden_); }

    // The answer is made up, whatever adapter is asked about: 1024 by 768 at 60 Hz in the script's
    // `desktop` format. The machine's own display has no influence on it.
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
        s_.log.push_back("GetAdapterDisplayMode");
        *mode = D3DDISPLAYMODE{1024, 768, 60, s_.desktop};
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND wnd, DWORD flags,
                         D3DPRESENT_PARAMETERS* pp, IDirect3DDevice8** out) override {
        std::ostringstream o;
        o << "CreateDevice " << type << " " << flags;
        s_.log.push_back(o.str());
        // Recorded before the scripted failure is tried, so failed attempts count too, and
        // `created` and `types` stay in step with one entry each per call.
        s_.created.push_back(*pp);
        s_.types.push_back(type);
        // With `failCreateDevice` at 2, the first two calls give null and D3DERR_NOTAVAILABLE, and
        // the third goes on to build a device.
        if (s_.failCreateDevice > 0) {
            --s_.failCreateDevice;
            *out = nullptr;
            return D3DERR_NOTAVAILABLE;
        }
        // The real device behind is a windowed reference device on a hidden window, whatever was
        // asked for, so that tests run headless.
        if (!hidden_) hidden_ = win::CreateMessageWindow(nullptr);
        // The same changes as in RecordingDevice::Reset. Keep the two alike, or a reset would give
        // the inner device another setup than it was created with.
        D3DPRESENT_PARAMETERS windowed = *pp;
        windowed.Windowed = -1;
        windowed.hDeviceWindow = hidden_;
        if (windowed.BackBufferFormat != D3DFMT_R5G6B5) windowed.BackBufferFormat = D3DFMT_A8R8G8B8;
        IDirect3DDevice8* inner = nullptr;
        const HRESULT hr =
            real_->CreateDevice(adapter, D3DDEVTYPE_REF, hidden_, flags, &windowed, &inner);
        (void)wnd;
        if (FAILED(hr)) return hr;
        *out = new RecordingDevice(s_, inner, hidden_);
        return D3D_OK;
    }

private:
    DeviceScript& s_;
    ComPtr<IDirect3D8> real_;
    HWND hidden_ = nullptr;
};

} // namespace

RecordingDirect3D::RecordingDirect3D(DeviceScript& script) {
    SetDirect3DCreate8Hook([&script](UINT version) -> IDirect3D8* {
        // Read at each call, so a test can change `nullDirect3D` after the hook is installed. A
        // version other than 220, the one RecordingD3D itself asks for, also gets null.
        if (script.nullDirect3D || version != 220) return nullptr;
        return new RecordingD3D(script);
    });
}

// Clears the hook instead of putting back an earlier one, so have only one recorder installed at a
// time.
RecordingDirect3D::~RecordingDirect3D() {
    SetDirect3DCreate8Hook(nullptr);
}

// The result is borrowed: no reference is added, so the caller must not release it. A null
// `device` gives null as well.
IDirect3DDevice8* InnerDevice(IDirect3DDevice8* device) {
    auto* r = dynamic_cast<RecordingDevice*>(device);
    return r ? r->Inner() : nullptr;
}

} // namespace zt
