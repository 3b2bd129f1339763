#include "sound/server_probe.h"

#include <dlfcn.h>

#include <chrono>

namespace sound {

namespace {

// The few calls of the PulseAudio client library the probe needs. They are looked up at run time
// in the copy already in the process: Qt's audio backend links the library wherever it plays
// through PulseAudio, and where Qt plays some other way there is nothing of ours to ask (the
// answer is then `unknown`). Its C interface has kept these signatures and values since its
// first version.
struct pa_mainloop;
struct pa_mainloop_api;
struct pa_context;

constexpr int CONTEXT_NOAUTOSPAWN = 1;  // PA_CONTEXT_NOAUTOSPAWN: never start a server ourselves
constexpr int STATE_READY = 4;          // PA_CONTEXT_READY
constexpr int STATE_FAILED = 5;         // PA_CONTEXT_FAILED
constexpr int STATE_TERMINATED = 6;     // PA_CONTEXT_TERMINATED

struct Pulse {
  pa_mainloop* (*mainloop_new)();
  void (*mainloop_free)(pa_mainloop*);
  pa_mainloop_api* (*mainloop_get_api)(pa_mainloop*);
  int (*mainloop_prepare)(pa_mainloop*, int timeout_us);
  int (*mainloop_poll)(pa_mainloop*);
  int (*mainloop_dispatch)(pa_mainloop*);
  pa_context* (*context_new)(pa_mainloop_api*, const char* name);
  int (*context_connect)(pa_context*, const char* server, int flags, const void* spawn_api);
  int (*context_get_state)(const pa_context*);
  void (*context_disconnect)(pa_context*);
  void (*context_unref)(pa_context*);
  bool ok = false;
};

template <class Fn>
bool bind(void* lib, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
  return fn != nullptr;
}

Pulse load() {
  Pulse p{};
  void* lib = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!lib) return p;
  p.ok = bind(lib, "pa_mainloop_new", p.mainloop_new) &&
         bind(lib, "pa_mainloop_free", p.mainloop_free) &&
         bind(lib, "pa_mainloop_get_api", p.mainloop_get_api) &&
         bind(lib, "pa_mainloop_prepare", p.mainloop_prepare) &&
         bind(lib, "pa_mainloop_poll", p.mainloop_poll) &&
         bind(lib, "pa_mainloop_dispatch", p.mainloop_dispatch) &&
         bind(lib, "pa_context_new", p.context_new) &&
         bind(lib, "pa_context_connect", p.context_connect) &&
         bind(lib, "pa_context_get_state", p.context_get_state) &&
         bind(lib, "pa_context_disconnect", p.context_disconnect) &&
         bind(lib, "pa_context_unref", p.context_unref);
  return p;
}

const Pulse* pulse() {
  static const Pulse p = load();
  return p.ok ? &p : nullptr;
}

}  // namespace

Server probe_server(int timeout_ms) {
  const Pulse* pa = pulse();
  if (!pa) return Server::unknown;
  pa_mainloop* loop = pa->mainloop_new();
  if (!loop) return Server::unknown;
  Server answer = Server::unreachable;
  pa_context* context = pa->context_new(pa->mainloop_get_api(loop), "tarvel-probe");
  if (context && pa->context_connect(context, nullptr, CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const int state = pa->context_get_state(context);
      if (state == STATE_READY) {
        answer = Server::alive;
        break;
      }
      if (state == STATE_FAILED || state == STATE_TERMINATED) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        answer = Server::stalled;
        break;
      }
      if (pa->mainloop_prepare(loop, int(left)) < 0 || pa->mainloop_poll(loop) < 0 ||
          pa->mainloop_dispatch(loop) < 0) {
        break;
      }
    }
    pa->context_disconnect(context);
  }
  if (context) pa->context_unref(context);
  pa->mainloop_free(loop);
  return answer;
}

}  // namespace sound
