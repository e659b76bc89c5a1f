#include "Ondrel/blocks/random.h"

#include <atomic>

namespace ondrel
{

Random& thread_random()
{
  static std::atomic<uint64_t> counter{0};
  // initial-exec keeps the storage in the thread's static block: inside a dlopen'ed module the default model
  // would allocate it lazily on the first draw, which may be on the audio thread.
  [[gnu::tls_model("initial-exec")]] thread_local Random generator;
  [[gnu::tls_model("initial-exec")]] thread_local bool seeded = false;
  if (!seeded)
  {
    // The thread-local's address differs between threads and, with address randomisation, between runs.
    const auto here = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&generator));
    Random mix;
    mix.seed(here ^ (counter.fetch_add(1, std::memory_order_relaxed) * 0xD1B54A32D192ED03ull));
    generator.seed(mix.next_u64());
    seeded = true;
  }
  return generator;
}

} // namespace ondrel
