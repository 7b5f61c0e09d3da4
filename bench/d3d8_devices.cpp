// Frames per second of the two display devices, with SDL2's own renderer (software and OpenGL back
// ends, batching on) drawing the same pictures and the same quads as the yardstick, two ways: every
// quad through SDL_RenderGeometry, and the way an SDL2 program draws sprites (SDL_RenderCopyF for
// axis-aligned quads, SDL_RenderCopyExF for mirrored ones, SDL_RenderGeometry only for the skewed
// shadows). Each device is compared with the faster of the two on its kind of renderer. Two
// workloads at 800 x 600:
//   game:  114 floor tiles of 160 x 80 from one texture; 160 monsters and their 160 skewed,
//          half-transparent black shadows from seven textures in interleaved order; 60 glyphs;
//   small: 10,000 quads of 32 x 32 from eight textures in random order.
// Each frame clears, draws every quad the engine's way (one vertex-buffer upload and one
// DrawPrimitive per quad) and presents to an 800 x 600 window. Run under a display (for example
// `xvfb-run -a -s "-screen 0 1024x768x24" ./bench_d3d8_devices`); without one only the variants
// that need no OpenGL run. Every variant runs several times in random order; the medians, their
// ranges and the ratios to SDL2 are printed at the end. Window surfaces are presented without
// OpenGL (SDL_HINT_FRAMEBUFFER_ACCELERATION=0) for both software renderers.
#include "d3d8/D3D8.h"
#include "d3d8/D3D8Extras.h"
#include "d3d8/D3DX8.h"
#include "display/ZarvoQuad.h"
#include "display/ZarvoScreen.h"
#include "win/Windows.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace d3d8;

namespace {

constexpr int kWidth = 800, kHeight = 600;

// A picture both renderers load: BMP data (what the engine hands to the texture loader) and the
// same pixels as an SDL surface with the colour key applied.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bmp;
    SDL_Surface* surface = nullptr; // ARGB8888, key pixels transparent
    D3DFORMAT format = D3DFMT_A1R5G5B5;
    D3DCOLOR key = 0;
};

Picture MakePicture(int w, int h, D3DFORMAT format, bool keyed, uint32_t seed) {
    Picture p;
    p.width = w;
    p.height = h;
    p.format = format;
    p.key = keyed ? 0xFF00FF00u : 0;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_BGR24);
    std::mt19937 rng(seed);
    const int cx = 16 + int(rng() % 32), cy = 16 + int(rng() % 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = static_cast<uint8_t*>(s->pixels) + y * s->pitch + 3 * x;
            // Cells of 64 x 64 with a blob each; lime around the blobs when keyed.
            const int dx = (x % 64) - cx / 2 - 16, dy = (y % 64) - cy / 2 - 16;
            const bool inside = dx * dx + dy * dy < 520;
            const bool key = keyed && !inside;
            px[0] = key ? 0 : uint8_t((x * 3 + int(seed) * 40) & 255);
            px[1] = key ? 255 : uint8_t((y * 5 + x) & 255);
            px[2] = key ? 0 : uint8_t((int(seed) * 90 + y) & 255);
        }
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 3 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    SDL_SaveBMP_RW(s, rw, 0);
    bytes.resize(size_t(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    p.bmp = std::move(bytes);
    if (keyed) SDL_SetColorKey(s, SDL_TRUE, SDL_MapRGB(s->format, 0, 255, 0));
    p.surface = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    return p;
}

// One quad in pixels: corners (top-left, top-right, bottom-right, bottom-left), a texture
// rectangle in texels of the picture, colour, and whether it blends additively (no: all the
// game's quads use blend mode 0).
struct QuadSpec {
    int picture;
    float x[4], y[4];
    float left, top, right, bottom; // texels
    uint32_t color;
};

struct Workload {
    std::vector<Picture> pictures;
    std::vector<QuadSpec> quads;
};

QuadSpec Rect(int picture, float x, float y, float w, float h, float left, float top, float tw,
              float th, uint32_t color) {
    // Placed as image cells are.
    TQuad quad;
    quad.SetRect(x, y, x + w, y + h);
    quad.Placement = qpCell;
    const std::array<TScreenVertex, 4> v = QuadVertices(quad);
    return QuadSpec{picture,
                    {v[0].X, v[1].X, v[2].X, v[3].X},
                    {v[0].Y, v[1].Y, v[2].Y, v[3].Y},
                    left,
                    top,
                    left + tw,
                    top + th,
                    color};
}

Workload GameFrame() {
    Workload w;
    w.pictures.push_back(MakePicture(800, 480, D3DFMT_R3G3B2, false, 1)); // floor, 5 x 6 cells
    for (int k = 0; k < 7; ++k)                                           // monsters
        w.pictures.push_back(MakePicture(256, 256, D3DFMT_A1R5G5B5, true, uint32_t(10 + k)));
    w.pictures.push_back(MakePicture(256, 256, D3DFMT_A4R4G4B4, true, 30)); // glyph atlas
    const uint32_t white = 0xFEFEFEFEu; // after the screen colour
    for (int row = 0; row < 19; ++row)
        for (int col = 0; col < 6; ++col) {
            const int cell = (row * 6 + col) % 30;
            w.quads.push_back(Rect(0, float(col * 160 + (row % 2) * 80 - 80), float(row * 40 - 40),
                                   160, 80, float((cell % 5) * 160), float((cell / 5) * 80), 160,
                                   80, white));
        }
    std::mt19937 rng(42);
    for (int i = 0; i < 160; ++i) {
        const int kind = 1 + i % 7, cell = int(rng() % 16);
        const float x = float(rng() % (kWidth - 64)), y = float(rng() % (kHeight - 64));
        const float left = float((cell % 4) * 64), top = float((cell / 4) * 64);
        // The shadow: the cell's top edge pushed right and down, black at alpha 125.
        QuadSpec shadow = Rect(kind, x, y, 64, 64, left, top, 64, 64, 0x7C000000u);
        shadow.x[0] += 40;
        shadow.x[1] += 40;
        shadow.y[0] += 32;
        shadow.y[1] += 32;
        w.quads.push_back(shadow);
        w.quads.push_back(Rect(kind, x, y, 64, 64, left, top, 64, 64, white));
    }
    for (int i = 0; i < 60; ++i) {
        const int glyph = i % 95;
        w.quads.push_back(Rect(8, float(10 + (i % 40) * 9), float(10 + (i / 40) * 16), 9, 15,
                               float((glyph % 16) * 16), float((glyph / 16) * 16), 9, 15, white));
    }
    return w;
}

Workload SmallQuads() {
    Workload w;
    for (int k = 0; k < 8; ++k)
        w.pictures.push_back(MakePicture(32, 32, D3DFMT_A1R5G5B5, true, uint32_t(50 + k)));
    std::mt19937 rng(7);
    for (int i = 0; i < 10000; ++i)
        w.quads.push_back(Rect(int(rng() % 8), float(rng() % (kWidth - 32)),
                               float(rng() % (kHeight - 32)), 32, 32, 0, 0, 32, 32, 0xFEFEFEFEu));
    return w;
}

const Workload& GetWorkload(int which) {
    static const Workload game = GameFrame(), small = SmallQuads();
    return which == 0 ? game : small;
}

// Runs frames until the benchmark library has enough, and reports frames per second.
template <class Frame> void RunFrames(benchmark::State& state, Frame frame) {
    frame(); // warm-up: uploads, shader compilation
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = seconds > 0 ? double(frames) / seconds : 0;
    state.counters["fps"] = fps;
}

// ---- the devices, drawing the engine's way ----

void DeviceBench(benchmark::State& state, D3DDEVTYPE type, int which) {
    const Workload& work = GetWorkload(which);
    HWND window = win::CreateSdlWindow(nullptr, "bench", 0, 0, kWidth, kHeight);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    win::ShowWindow(window, true);
    {
        ComPtr<IDirect3D8> d3d;
        d3d.Attach(Direct3DCreate8(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        ComPtr<IDirect3DDevice8> dev;
        if (FAILED(d3d->CreateDevice(0, type, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                     dev.ReleaseAndGetAddressOf()))) {
            state.SkipWithError("no device");
            win::DestroyWindow(window);
            return;
        }
        // The engine's default states and the game's four-fold modulation.
        TZarvoScreen::SetDefaultRenderStates(dev.Get());
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
        ComPtr<IDirect3DVertexBuffer8> vb;
        dev->CreateVertexBuffer(0xE0000, D3DUSAGE_WRITEONLY, FVF_SCREENVERTEX, D3DPOOL_MANAGED,
                                vb.ReleaseAndGetAddressOf());
        std::vector<ComPtr<IDirect3DTexture8>> textures;
        std::vector<std::pair<float, float>> sizes;
        for (const Picture& p : work.pictures) {
            ComPtr<IDirect3DTexture8> t;
            D3DXCreateTextureFromFileInMemoryEx(dev.Get(), p.bmp.data(), UINT(p.bmp.size()), 0, 0,
                                                1, 0, p.format, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                D3DX_FILTER_NONE, p.key, nullptr, nullptr,
                                                t.ReleaseAndGetAddressOf());
            D3DSURFACE_DESC desc{};
            t->GetLevelDesc(0, &desc);
            sizes.emplace_back(float(desc.Width), float(desc.Height));
            textures.push_back(t);
        }
        std::vector<TScreenVertex> quads(work.quads.size() * 4);
        for (size_t i = 0; i < work.quads.size(); ++i) {
            const QuadSpec& q = work.quads[i];
            const float su = 1.0f / sizes[size_t(q.picture)].first;
            const float sv = 1.0f / sizes[size_t(q.picture)].second;
            const float us[4] = {q.left * su, q.right * su, q.right * su, q.left * su};
            const float vs[4] = {q.top * sv, q.top * sv, q.bottom * sv, q.bottom * sv};
            for (int k = 0; k < 4; ++k)
                quads[i * 4 + size_t(k)] =
                    TScreenVertex{q.x[k], q.y[k], 0, 1, q.color, us[k], vs[k]};
        }
        RunFrames(state, [&] {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            dev->BeginScene();
            for (size_t i = 0; i < work.quads.size(); ++i) {
                dev->SetVertexShader(FVF_SCREENVERTEX);
                BYTE* p = nullptr;
                vb->Lock(0, 4 * sizeof(TScreenVertex), &p, D3DLOCK_DISCARD);
                std::memcpy(p, &quads[i * 4], 4 * sizeof(TScreenVertex));
                vb->Unlock();
                dev->SetStreamSource(0, vb.Get(), sizeof(TScreenVertex));
                dev->SetTexture(0, textures[size_t(work.quads[i].picture)].Get());
                dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
            }
            dev->EndScene();
            dev->Present(nullptr, nullptr, nullptr, nullptr);
            while (win::PumpMessage(false)) {
            }
        });
    }
    win::DestroyWindow(window);
}

// ---- SDL2's renderer with the same pictures and quads ----

// How an SDL2 program would draw the quad: a copy of the texture rectangle when the quad is an
// axis-aligned rectangle (mirrored when its corners say so), else geometry.
struct SdlCopy {
    bool copy = false;
    SDL_Rect src{};
    SDL_FRect dst{};
    SDL_RendererFlip flip = SDL_FLIP_NONE;
};

SdlCopy CopyOf(const QuadSpec& q) {
    SdlCopy c;
    if (q.x[0] != q.x[3] || q.x[1] != q.x[2] || q.y[0] != q.y[1] || q.y[2] != q.y[3]) return c;
    c.copy = true;
    const float l = std::min(q.left, q.right), t = std::min(q.top, q.bottom);
    c.src =
        SDL_Rect{int(l), int(t), int(std::abs(q.right - q.left)), int(std::abs(q.bottom - q.top))};
    // Rect() puts the top-left corner half a pixel up and left of the cell's place.
    const float x0 = std::min(q.x[0], q.x[1]), x1 = std::max(q.x[0], q.x[1]);
    const float y0 = std::min(q.y[0], q.y[2]), y1 = std::max(q.y[0], q.y[2]);
    c.dst = SDL_FRect{x0 + 0.5f, y0 + 0.5f, x1 - x0 - 0.5f, y1 - y0 - 0.5f};
    if ((q.x[1] < q.x[0]) != (q.right < q.left))
        c.flip = SDL_RendererFlip(c.flip | SDL_FLIP_HORIZONTAL);
    if ((q.y[2] < q.y[0]) != (q.bottom < q.top))
        c.flip = SDL_RendererFlip(c.flip | SDL_FLIP_VERTICAL);
    return c;
}

void SdlBench(benchmark::State& state, const char* driver, int which, bool copies) {
    const Workload& work = GetWorkload(which);
    const bool gl = std::strcmp(driver, "opengl") == 0;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight,
                                          SDL_WINDOW_SHOWN | (gl ? SDL_WINDOW_OPENGL : 0));
    SDL_Renderer* r =
        window
            ? SDL_CreateRenderer(window, -1, gl ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE)
            : nullptr;
    SDL_RendererInfo info{};
    if (!r || SDL_GetRendererInfo(r, &info) != 0 || std::strcmp(info.name, driver) != 0) {
        state.SkipWithError("no such SDL renderer");
        if (r) SDL_DestroyRenderer(r);
        if (window) SDL_DestroyWindow(window);
        return;
    }
    std::vector<SDL_Texture*> textures;
    for (const Picture& p : work.pictures) {
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, p.surface);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        textures.push_back(t);
    }
    std::vector<SDL_Vertex> vertices(work.quads.size() * 4);
    for (size_t i = 0; i < work.quads.size(); ++i) {
        const QuadSpec& q = work.quads[i];
        const Picture& p = work.pictures[size_t(q.picture)];
        const float su = 1.0f / float(p.width), sv = 1.0f / float(p.height);
        const float us[4] = {q.left * su, q.right * su, q.right * su, q.left * su};
        const float vs[4] = {q.top * sv, q.top * sv, q.bottom * sv, q.bottom * sv};
        const SDL_Color c{uint8_t(q.color >> 16), uint8_t(q.color >> 8), uint8_t(q.color),
                          uint8_t(q.color >> 24)};
        for (int k = 0; k < 4; ++k)
            vertices[i * 4 + size_t(k)] =
                SDL_Vertex{{q.x[k] + 0.5f, q.y[k] + 0.5f}, c, {us[k], vs[k]}};
    }
    std::vector<SdlCopy> sdlCopies;
    for (const QuadSpec& q : work.quads) sdlCopies.push_back(copies ? CopyOf(q) : SdlCopy{});
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    RunFrames(state, [&] {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (size_t i = 0; i < work.quads.size(); ++i) {
            SDL_Texture* t = textures[size_t(work.quads[i].picture)];
            const SdlCopy& c = sdlCopies[i];
            if (!c.copy)
                SDL_RenderGeometry(r, t, &vertices[i * 4], 4, indices, 6);
            else if (c.flip == SDL_FLIP_NONE)
                SDL_RenderCopyF(r, t, &c.src, &c.dst);
            else
                SDL_RenderCopyExF(r, t, &c.src, &c.dst, 0, nullptr, c.flip);
        }
        SDL_RenderPresent(r);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    });
    for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(window);
}

void BM_Reference(benchmark::State& s) {
    DeviceBench(s, D3DDEVTYPE_REF, int(s.range(0)));
}
void BM_OpenGL(benchmark::State& s) {
    DeviceBench(s, D3DDEVTYPE_HAL, int(s.range(0)));
}
void BM_SdlSoftware(benchmark::State& s) {
    SdlBench(s, "software", int(s.range(0)), false);
}
void BM_SdlOpenGL(benchmark::State& s) {
    SdlBench(s, "opengl", int(s.range(0)), false);
}
void BM_SdlSoftwareCopy(benchmark::State& s) {
    SdlBench(s, "software", int(s.range(0)), true);
}
void BM_SdlOpenGLCopy(benchmark::State& s) {
    SdlBench(s, "opengl", int(s.range(0)), true);
}

// Argument 0: the game-like frame; 1: 10,000 small quads.
BENCHMARK(BM_Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SdlSoftware)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenGL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SdlOpenGL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SdlSoftwareCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SdlOpenGLCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Shows the aggregates and keeps the frames per second of every measured run (the library's
// trial runs that size them never reach a reporter), so that the ratios come from medians.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                shown.push_back(run);
                continue;
            }
            const auto fps = run.counters.find("fps");
            if (!run.error_occurred && fps != run.counters.end())
                fps_[Name(run.run_name.function_name, run.run_name.args)].push_back(fps->second);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    void PrintRatios() const {
        std::printf("\nFrames per second, median (range) of the runs; each device against the "
                    "faster SDL2 way on its kind of renderer:\n");
        for (const char* w : {"game", "small"}) {
            for (const char* v : {"reference", "sdl-software", "sdl-software-copy", "opengl",
                                  "sdl-opengl", "sdl-opengl-copy"})
                Show(std::string(v) + "/" + w);
            Ratio(std::string("reference/") + w,
                  {std::string("sdl-software/") + w, std::string("sdl-software-copy/") + w});
            Ratio(std::string("opengl/") + w,
                  {std::string("sdl-opengl/") + w, std::string("sdl-opengl-copy/") + w});
        }
    }

private:
    static std::string Name(const std::string& function, const std::string& args) {
        const std::string device = function == "BM_Reference"         ? "reference"
                                   : function == "BM_OpenGL"          ? "opengl"
                                   : function == "BM_SdlSoftware"     ? "sdl-software"
                                   : function == "BM_SdlSoftwareCopy" ? "sdl-software-copy"
                                   : function == "BM_SdlOpenGLCopy"   ? "sdl-opengl-copy"
                                                                      : "sdl-opengl";
        return device + (args == "0" ? "/game" : "/small");
    }

    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        if (v.empty()) return 0;
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    void Show(const std::string& name) const {
        const auto it = fps_.find(name);
        if (it == fps_.end() || it->second.empty()) return;
        const auto [lo, hi] = std::minmax_element(it->second.begin(), it->second.end());
        std::printf("  %-24s %8.1f fps  (%.1f-%.1f)\n", name.c_str(), Median(it->second), *lo, *hi);
    }

    void Ratio(const std::string& a, const std::vector<std::string>& yardsticks) const {
        const auto ia = fps_.find(a);
        if (ia == fps_.end()) return;
        std::string best;
        double fb = 0;
        for (const std::string& y : yardsticks) {
            const auto iy = fps_.find(y);
            if (iy != fps_.end() && Median(iy->second) > fb) {
                fb = Median(iy->second);
                best = y;
            }
        }
        if (fb <= 0) return;
        const double fa = Median(ia->second);
        std::printf("%-18s %8.1f fps   best SDL2: %-20s %8.1f fps   ratio %.2f\n", a.c_str(), fa,
                    best.c_str(), fb, fa / fb);
    }

    std::map<std::string, std::vector<double>> fps_;
};

} // namespace

int main(int argc, char** argv) {
    // Window surfaces (the reference device's and SDL's software renderer's way to the screen)
    // go straight to the X server instead of through an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    win::EnsureSdlVideo();
    // Several runs of each, in random order, so that a machine whose speed drifts (a shared or
    // virtual one) slows the devices and their yardsticks alike; the ratios take the medians.
    // Flags given on the command line come later and win.
    std::vector<char*> args{argv[0]};
    char repetitions[] = "--benchmark_repetitions=7";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.end(), {repetitions, interleave});
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios();
    return 0;
}
