#include "commandlinetools/FlushToZero.h"

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>

void SwitchToFlushToZero()
{
  // MXCSR governs scalar and vector SSE arithmetic, single and double.
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
}
#elif defined(__aarch64__)
#include <cstdint>

void SwitchToFlushToZero()
{
  std::uint64_t fpcr = 0;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  fpcr |= std::uint64_t(1) << 24;  // FZ
  asm volatile("msr fpcr, %0" : : "r"(fpcr));
}
#else
void SwitchToFlushToZero()
{
}
#endif
