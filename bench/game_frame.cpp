// The game's own frame: its form made from its stored settings with the seeded generator (as the
// long-run test makes it), its frame handler run for a fixed number of frames on each device,
// windowed and full screen, in a real window. Prints frames per second and where the time goes:
// sprite work (everything outside the device), drawing (the device's calls but Present) and
// present. Every variant runs several times in random order; medians with their ranges.
//
//   xvfb-run -a -s '-screen 0 1024x768x24' ./bench_game_frame [frames per run] [runs] [name part]
//
// With a name part, only the variants whose name contains it run ("reference", "window").
#include "Unit1.h"

#include "d3d8/D3D8.h"
#include "d3d8/D3D8Extras.h"
#include "vcl/SysUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace d3d8;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds spent inside the device during the timed frames.
struct DeviceTime {
    // Sums in seconds, filled by the scopes of Timed; RunOnce divides them by the run's wall time
    // to get shares.
    double drawing = 0, present = 0;
};
// Shared state: the device wrapper adds to it on each timed call, and RunOnce zeroes it once the
// settling frames are done.
DeviceTime deviceTime;

// Adds the lifetime of a local object to a running sum. In `return inner_->Call()` the call is
// evaluated before the local is destroyed, so its whole duration is counted. Two nested scopes on
// the same sum would count the inner time twice.
class Timed {
public:
    explicit Timed(double& into) : into_(into), start_(Clock::now()) {}
    ~Timed() { into_ += std::chrono::duration<double>(Clock::now() - start_).count(); }
    // A copy would add the same interval a second time when destroyed.
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

private:
    double& into_;
    Clock::time_point start_;
};

// The real device behind a wrapper that adds up the time of its calls.
class TimedDevice final : public IDirect3DDevice8 {
public:
    // Takes over the caller's reference without adding one; the destructor gives it back.
    explicit TimedDevice(IDirect3DDevice8* inner) : inner_(inner) {}
    ~TimedDevice() override { inner_->Release(); }

    // Calls without a Timed scope, here and below, are plain forwards. Their time lands in the
    // sprites share, which is whatever drawing and present leave over.
    HRESULT TestCooperativeLevel() override { return inner_->TestCooperativeLevel(); }
    HRESULT GetDeviceCaps(D3DCAPS8* c) override { return inner_->GetDeviceCaps(c); }
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override { return inner_->Reset(pp); }
    HRESULT Present(const RECT* s, const RECT* d, HWND w, const RGNDATA* r) override {
        Timed t(deviceTime.present);
        return inner_->Present(s, d, w, r);
    }
    void SetGammaRamp(DWORD f, const D3DGAMMARAMP* r) override { inner_->SetGammaRamp(f, r); }
    HRESULT CreateTexture(UINT w, UINT h, UINT l, DWORD u, D3DFORMAT f, D3DPOOL p,
                          IDirect3DTexture8** t) override {
        return inner_->CreateTexture(w, h, l, u, f, p, t);
    }
    HRESULT CreateVertexBuffer(UINT l, DWORD u, DWORD f, D3DPOOL p,
                               IDirect3DVertexBuffer8** b) override {
        // The buffer handed out is the inner device's own object, so locking and filling it
        // bypasses this wrapper and is not counted as drawing.
        return inner_->CreateVertexBuffer(l, u, f, p, b);
    }
    HRESULT BeginScene() override {
        Timed t(deviceTime.drawing);
        return inner_->BeginScene();
    }
    HRESULT EndScene() override {
        Timed t(deviceTime.drawing);
        return inner_->EndScene();
    }
    HRESULT Clear(DWORD n, const D3DRECT* r, DWORD f, D3DCOLOR c, float z, DWORD s) override {
        Timed t(deviceTime.drawing);
        return inner_->Clear(n, r, f, c, z, s);
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        Timed t(deviceTime.drawing);
        return inner_->SetRenderState(s, v);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override {
        return inner_->GetRenderState(s, v);
    }
    HRESULT SetTexture(DWORD s, IDirect3DBaseTexture8* t) override {
        Timed timed(deviceTime.drawing);
        return inner_->SetTexture(s, t);
    }
    HRESULT GetTextureStageState(DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override {
        return inner_->GetTextureStageState(s, t, v);
    }
    HRESULT SetTextureStageState(DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
        Timed timed(deviceTime.drawing);
        return inner_->SetTextureStageState(s, t, v);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE p, UINT s, UINT n) override {
        Timed t(deviceTime.drawing);
        return inner_->DrawPrimitive(p, s, n);
    }
    HRESULT SetVertexShader(DWORD h) override { return inner_->SetVertexShader(h); }
    HRESULT SetStreamSource(UINT n, IDirect3DVertexBuffer8* b, UINT s) override {
        return inner_->SetStreamSource(n, b, s);
    }

private:
    IDirect3DDevice8* inner_;
};

// Stands in for the real Direct3D object so that the device the game receives is a TimedDevice.
// Like that class, it owns the one reference it is given.
class TimedDirect3D final : public IDirect3D8 {
public:
    explicit TimedDirect3D(IDirect3D8* real) : real_(real) {}
    ~TimedDirect3D() override { real_->Release(); }
    HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* m) override {
        return real_->GetAdapterDisplayMode(a, m);
    }
    HRESULT CreateDevice(UINT a, D3DDEVTYPE type, HWND w, DWORD f, D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice8** out) override {
        IDirect3DDevice8* inner = nullptr;
        // The result code passes through unchanged. Only a successful call is wrapped, because the
        // wrapper's destructor releases its inner device and so needs a real one; on failure the
        // caller gets null.
        const HRESULT hr = real_->CreateDevice(a, type, w, f, pp, &inner);
        *out = SUCCEEDED(hr) ? new TimedDevice(inner) : nullptr;
        return hr;
    }

private:
    IDirect3D8* real_;
};

// The name is both the printed label and the text the command line's name part is matched against;
// the other two fields become environment variables in RunOnce.
struct Variant {
    const char* name;
    const char* device;
    bool windowed;
};
// The index in this table identifies a variant in main's run order and results, so the final rows
// come out in this order.
const Variant kVariants[] = {{"reference, window", "reference", true},
                             {"reference, full screen", "reference", false},
                             {"opengl, window", "opengl", true},
                             {"opengl, full screen", "opengl", false}};

struct Result {
    double fps = 0, sprites = 0, drawing = 0, present = 0; // shares of the frame
};

// One run: the game made afresh, a few frames to settle, then `frames` timed ones.
bool RunOnce(const Variant& v, int frames, Result& out) {
    using namespace vcl;
    // Both variables are overwritten on every run, since the shuffled order means the previous run
    // may have been of a different variant.
    setenv("ZARVO_DEVICE", v.device, 1);
    setenv("ZARVO_WINDOWED", v.windowed ? "1" : "0", 1);
    Application->Reset();
    Application->Initialize();
    // The same seed before each form is made, so that runs do not differ by their random start.
    SetRandomizeSeed(true, 1234);
    Application->CreateForm(Form1);
    Form1->ZarvoTimer->SetEnabled(false); // frames come from here, not from the timer
    // Without an active screen no frame is run and `out` stays untouched, but the game is still
    // torn down below.
    bool ok = Form1->ZarvoScreen->Active();
    if (ok) {
        for (int f = 0; f < 20; ++f) {
            Application->ProcessMessages();
            Form1->ZarvoTimerTimer(Form1->ZarvoTimer);
        }
        // Zeroed right before the clock starts, so that the sums and the wall time cover the same
        // frames; device calls from creation and settling drop out here.
        deviceTime = {};
        const auto start = Clock::now();
        for (int f = 0; f < frames; ++f) {
            Application->ProcessMessages();
            Form1->ZarvoTimerTimer(Form1->ZarvoTimer);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // For example, 300 frames in 2.5 s with 1.0 s of drawing and 0.5 s of present give 120 fps
        // and shares of 0.4, 0.2 and, as the remainder, 0.4 for sprites.
        out.fps = double(frames) / seconds;
        out.drawing = deviceTime.drawing / seconds;
        out.present = deviceTime.present / seconds;
        out.sprites = 1 - out.drawing - out.present;
    }
    TearDownGame();
    return ok;
}

// Sorts its own copy, so the caller's list keeps its order. An even count averages the middle two:
// 4, 1, 3, 2 gives 2.5. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so at least one frame is timed.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    // Matched as a case-sensitive substring: "window" selects two variants, "opengl, full" one.
    const std::string only = argc > 3 ? argv[3] : "";
    // Installed before the first run, because each run makes the game and its device afresh. A
    // failed creation stays null instead of being wrapped.
    SetDirect3DCreate8Hook([](UINT version) -> IDirect3D8* {
        IDirect3D8* real = RealDirect3DCreate8(version);
        return real ? new TimedDirect3D(real) : nullptr;
    });
    // One entry per run: with 7 runs and all 4 variants, 28 indices. The fixed shuffle seed makes
    // the same arguments give the same order again.
    std::vector<int> order;
    for (int r = 0; r < runs; ++r)
        for (int k = 0; k < int(std::size(kVariants)); ++k)
            if (std::string(kVariants[k].name).find(only) != std::string::npos) order.push_back(k);
    std::shuffle(order.begin(), order.end(), std::mt19937(2024));
    // An entry appears only after a successful run, so each list here has at least one element,
    // which the minimum and maximum below depend on.
    std::map<int, std::vector<Result>> results;
    for (int k : order) {
        Result r;
        if (RunOnce(kVariants[k], frames, r)) {
            results[k].push_back(r);
            // Progress goes to stderr, leaving only the table on stdout.
            std::fprintf(stderr, "%-24s %7.1f fps\n", kVariants[k].name, r.fps);
        } else {
            std::fprintf(stderr, "%-24s no device\n", kVariants[k].name);
        }
    }
    std::printf("\nThe game's frame, %d frames a run, %d runs: median (range) and the shares of "
                "the frame\n",
                frames, runs);
    std::printf("%-24s %-22s %8s %8s %8s\n", "device", "frames per second", "sprites", "drawing",
                "present");
    for (const auto& [k, list] : results) {
        std::vector<double> fps, sprites, drawing, present;
        for (const Result& r : list) {
            fps.push_back(r.fps);
            sprites.push_back(r.sprites);
            drawing.push_back(r.drawing);
            present.push_back(r.present);
        }
        char range[64];
        std::snprintf(range, sizeof range, "%.1f (%.1f-%.1f)", Median(fps),
                      *std::min_element(fps.begin(), fps.end()),
                      *std::max_element(fps.begin(), fps.end()));
        // Each share's median is taken on its own, possibly from different runs, so a row's three
        // percentages need not add up to exactly 100.
        std::printf("%-24s %-22s %7.0f%% %7.0f%% %7.0f%%\n", kVariants[k].name, range,
                    100 * Median(sprites), 100 * Median(drawing), 100 * Median(present));
    }
    SetDirect3DCreate8Hook(nullptr);
    return 0;
}
