// Window timers: SDL timers that post one event per window timer into the message loop, which
// turns it into WM_TIMER on the main thread.
#include "win/Windows.h"

#include "win/Session.h"
#include "win/WindowsInternal.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace win {

namespace {

struct TimerRecord {
    HWND hwnd = nullptr;
    uintptr_t id = 0;
    uint64_t serial = 0;
    SDL_TimerID sdlTimer = 0;
    std::atomic<bool> pending{false};
};

// Timer records are looked up by serial under a lock, so a callback running on SDL's timer
// thread never touches a record that KillTimer has already dropped.
std::mutex timerMutex;
std::map<uint64_t, std::shared_ptr<TimerRecord>> timersBySerial;
uint64_t nextTimerSerial = 1;

Uint32 timerCallback(Uint32 interval, void* param) {
    const auto serial = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(param));
    std::shared_ptr<TimerRecord> rec;
    {
        std::lock_guard<std::mutex> lock(timerMutex);
        auto it = timersBySerial.find(serial);
        if (it == timersBySerial.end()) return 0;
        rec = it->second;
    }
    if (!rec->pending.exchange(true)) {
        SDL_Event e{};
        e.type = detail::TimerEventType();
        e.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(serial));
        SDL_PushEvent(&e);
    }
    return interval;
}

} // namespace

namespace detail {

void DispatchTimer(uint64_t serial) {
    std::shared_ptr<TimerRecord> rec;
    {
        std::lock_guard<std::mutex> lock(timerMutex);
        auto it = timersBySerial.find(serial);
        if (it == timersBySerial.end()) return;
        rec = it->second;
    }
    rec->pending = false;
    if (IsWindow(rec->hwnd)) SendMessageA(rec->hwnd, WM_TIMER, rec->id, 0);
}

void KillWindowTimers(HWND hwnd) {
    std::lock_guard<std::mutex> lock(timerMutex);
    for (auto it = timersBySerial.begin(); it != timersBySerial.end();) {
        if (it->second->hwnd == hwnd) {
            SDL_RemoveTimer(it->second->sdlTimer);
            it = timersBySerial.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace detail

uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapse, void*) {
    if (!IsWindow(hwnd) || !EnsureSdlEvents()) return 0;
    KillTimer(hwnd, id);
    auto rec = std::make_shared<TimerRecord>();
    rec->hwnd = hwnd;
    rec->id = id;
    {
        std::lock_guard<std::mutex> lock(timerMutex);
        rec->serial = nextTimerSerial++;
        timersBySerial[rec->serial] = rec;
    }
    // A replay takes the timers' events from the recording, which keeps their serials.
    if (session::CurrentMode() == session::Mode::Replay) return id;
    // SDL needs at least 1 ms; a 0 ms window timer fires as fast as the system allows.
    rec->sdlTimer = SDL_AddTimer(std::max<UINT>(elapse, 1), timerCallback,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>(rec->serial)));
    if (rec->sdlTimer == 0) {
        std::lock_guard<std::mutex> lock(timerMutex);
        timersBySerial.erase(rec->serial);
        return 0;
    }
    return id;
}

BOOL KillTimer(HWND hwnd, uintptr_t id) {
    std::lock_guard<std::mutex> lock(timerMutex);
    for (auto it = timersBySerial.begin(); it != timersBySerial.end(); ++it) {
        if (it->second->hwnd == hwnd && it->second->id == id) {
            SDL_RemoveTimer(it->second->sdlTimer);
            timersBySerial.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace win
