// The reference device: renders into memory with the reference rasteriser, bit-exact and
// deterministic; presents through the SDL window surface when the window has one.
//
// With more than one thread (ZARVO_THREADS, else one per core) it records the clears and draws of
// a frame and replays them on worker threads, each over its own bands of rows, when the pixels are
// needed: at present, read-back, reset, and before a texture it drew from changes or goes. Every
// band replays the same draws in the same order, so the pixels are those of drawing them one by
// one, whatever the thread count.
#pragma once

#include "d3d8/DeviceBase.h"
#include "d3d8/ref/RasterState.h"
#include "d3d8/ref/RasterTarget.h"
#include "d3d8/ref/ShadedTexelCache.h"

#include <memory>
#include <vector>

namespace d3d8::detail {

class WorkerPool;

class RefDevice final : public DeviceBase {
public:
    explicit RefDevice(HWND focusWindow);
    ~RefDevice() override;

    HRESULT ReadBack(std::vector<uint32_t>& argb, int& width, int& height) override;
    // The drawing recorded so far is finished first.
    bool BackBufferBytes(const uint8_t*& data, size_t& size) override;

    void TextureWillChange(Texture* tex) override;
    void TextureDestroyed(Texture* tex) override;

    // Finishes the drawing recorded so far: the back buffer then holds every pixel.
    void Finish();
    // The threads that draw (1: drawing happens at each call, on the caller's thread).
    int Threads() const { return threads_; }
    int DrawingThreads() const override { return threads_; }

protected:
    HRESULT ApplyPresentParams(const D3DPRESENT_PARAMETERS& pp) override;
    void StateWillChange() override { stateChanged_ = true; }
    void DrawFan(const Vertex* v, int count) override;
    void ClearTarget(const D3DRECT* rects, DWORD count, DWORD flags, D3DCOLOR color,
                     float z) override;
    void PresentFrame() override;

private:
    // One recorded clear or draw, and the rows it may touch.
    struct Command {
        enum class Kind : uint8_t { Clear, Draw } kind;
        int top, bottom;       // rows top <= y <= bottom
        uint32_t state;        // draw: index in states_; clear: index in clears_
        uint32_t first, count; // draw: vertices_; clear: rects_
        ShadedTexels shaded;   // draw: RasterState::shaded
    };
    struct ClearArgs {
        DWORD flags;
        D3DCOLOR color;
        float z;
    };

    // The whole target; depth-0 rectangles kept for later unless drawing is recorded.
    RasterTarget Target();
    // Bands of rows the recorded drawing is replayed in, and band k's rows.
    int Bands() const;
    int BandBegin(int band) const;
    RasterState CurrentState();
    // The shaded-texel cache kept with one of this device's textures; nullptr for another's.
    ShadedCache* ShadedCacheOf(Texture* tex);
    ShadedTexels ShadedFor(const RasterState& st, Texture* tex, const Vertex* v, int count);
    // Clears within rows rowBegin <= y < rowEnd, whose depth-0 rectangles kept for later are in
    // zeroDepth (if any).
    void ClearRows(const D3DRECT* rects, DWORD count, DWORD flags, D3DCOLOR color, float z,
                   int rowBegin, int rowEnd, std::vector<ZeroRect>* zeroDepth);
    // Replays the recorded commands over the rows of one band.
    void ReplayBand(int band);
    // Writes every depth-0 rectangle kept for later.
    void WriteZeroDepth();
    void DropRecorded();
    bool Recording() const { return threads_ > 1; }

    int width_ = 0, height_ = 0;
    D3DFORMAT format_ = D3DFMT_A8R8G8B8;
    int pitch_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<uint16_t> depth_;
    // Depth-0 rectangles kept for later: one list per band when drawing is recorded, else one.
    std::vector<std::vector<ZeroRect>> zeroDepth_;

    int threads_ = 1;
    std::unique_ptr<WorkerPool> workers_;
    bool stateChanged_ = true;
    std::vector<Command> commands_;
    std::vector<RasterState> states_;
    std::vector<Vertex> vertices_;
    std::vector<ClearArgs> clears_;
    std::vector<D3DRECT> rects_;
    // Shaded copies pushed out of their caches while draws recorded with them wait.
    std::vector<ShadedCopy> retired_;
};

} // namespace d3d8::detail
