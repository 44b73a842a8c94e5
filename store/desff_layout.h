// The binary file layout shared by the readers and the writers: banner,
// signature, block types and the transition word. Internal to store/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace desff {

// Large enough that system calls cost nothing next to the per-item work on
// files of millions of states, small enough to be no burden on a small one.
inline constexpr std::size_t io_buffer_size = 1 << 20;

inline constexpr char banner[] = "QXLRealX DES file version 1.0";  // 29 bytes, no zero
inline constexpr unsigned char banner_end = 0x1A;
inline constexpr char signature[] = "Z8^0L;1";                     // 7 bytes, no zero
inline constexpr uint32_t endian_word = 0xFF00AA55u;
inline constexpr int32_t terminator = -1;

inline constexpr int32_t main_block = 0;
inline constexpr int32_t forcible_block = 1;
inline constexpr int32_t bounds_block = 2;
inline constexpr int32_t origin_block = 3;
inline constexpr int32_t timer_block = 4;

// A transition word holds the label in the top 10 bits, the target in the
// low 22 bits as a signed number.
inline constexpr int target_bits = 22;
inline constexpr uint32_t target_mask = (1u << target_bits) - 1;
inline constexpr int32_t min_file_target = -(1 << (target_bits - 1));

inline constexpr const char* module_name = "io_desff";

inline std::string extension_path(const std::string& base, int32_t code, const char* extension) {
  return base + (code == -1 ? ".DAT" : extension);
}

}  // namespace desff
