#ifndef RECONSTRUCTIONLIB_BITCOUNT_H
#define RECONSTRUCTIONLIB_BITCOUNT_H

#include <cstdint>

// Set bits of a word, without a library call on processors lacking the
// instruction.
inline int BitCount(std::uint64_t v)
{
  v = v - ((v >> 1) & 0x5555555555555555ull);
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

// The two ways of counting, for code compiled twice: Portable as above;
// Instruction by the processor's own instruction where the caller is compiled
// for it (target "popcnt", after HasBitCountInstruction()), by a library call
// otherwise. Both give the same counts.
struct PortableBitCount
{
  static int Of(std::uint64_t v) { return BitCount(v); }
};
struct InstructionBitCount
{
  __attribute__((always_inline)) static int Of(std::uint64_t v) { return __builtin_popcountll(v); }
};
inline bool HasBitCountInstruction()
{
  static const bool has = __builtin_cpu_supports("popcnt");
  return has;
}

// Position of the n-th set bit (n from 0) of a word that has more than n.
inline int NthSetBit(std::uint64_t bits, int n)
{
  for (; n > 0; --n)
    bits &= bits - 1;
  return __builtin_ctzll(bits);
}

#endif
