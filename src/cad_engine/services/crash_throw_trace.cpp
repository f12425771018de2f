#include "cad_engine/services/crash_throw_trace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

namespace velkora {
namespace {

constexpr int kDepth = 48;
// Throws remembered at once. An exception is reported soon after it is thrown, but other
// exceptions may be thrown and caught on the way (in destructors, on other threads), so a few are
// kept; the newest record for an object wins, since addresses of freed exceptions come again.
constexpr std::size_t kRecords = 32;

struct ThrowRecord {
  const void* object = nullptr;
  int depth = 0;
  void* frames[kDepth];
};

// Constant-initialised, so a throw during static initialisation finds them ready.
std::mutex g_mutex;
std::array<ThrowRecord, kRecords> g_records{};
std::size_t g_next = 0;
std::size_t g_count = 0;

thread_local bool t_recording = false;

void record_throw(const void* object) {
  if (t_recording) return;  // backtrace() itself never throws, but be safe against re-entry
  t_recording = true;
  ThrowRecord r;
  r.object = object;
  void* raw[kDepth + 1];
  const int n = ::backtrace(raw, kDepth + 1);
  // raw[0] is this function, raw[1] the interposed __cxa_throw: the trace starts at the thrower.
  for (int i = 2; i < n; ++i) r.frames[r.depth++] = raw[i];
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records[g_next] = r;
    g_next = (g_next + 1) % kRecords;
    if (g_count < kRecords) ++g_count;
  }
  t_recording = false;
}

// The thrown object's address: the most derived object of a std::exception, as __cxa_throw
// received it. Objects of other types cannot be told apart here.
const void* object_of(const std::exception_ptr& e) {
  if (!e) return nullptr;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return dynamic_cast<const void*>(&ex);
  } catch (...) {
    return nullptr;
  }
}

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

CxaThrow real_cxa_throw() {
  static const CxaThrow real = reinterpret_cast<CxaThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  return real;
}

}  // namespace

std::vector<void*> throw_site_frames(const std::exception_ptr& e) {
  const void* object = object_of(e);
  if (!object) return {};
  std::lock_guard<std::mutex> lock(g_mutex);
  for (std::size_t k = 0; k < g_count; ++k) {
    const ThrowRecord& r = g_records[(g_next + kRecords - 1 - k) % kRecords];
    if (r.object == object) return std::vector<void*>(r.frames, r.frames + r.depth);
  }
  return {};
}

}  // namespace velkora

// Every throw expression of the program calls __cxa_throw; this definition in the executable
// takes precedence over the C++ runtime's, records the stack and hands over to the runtime's.
// A rethrow (`throw;`, std::rethrow_exception) does not come through here, so the first throw's
// stack stays the one on record.
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
  velkora::record_throw(object);
  const velkora::CxaThrow real = velkora::real_cxa_throw();
  if (!real) std::abort();
  real(object, type, destructor);
  __builtin_unreachable();
}
