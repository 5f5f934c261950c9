// The kinds of bag an archive inspection tells apart.
#pragma once

#include <cstdint>

enum class ArchiveKind : int16_t { Zip = 0, Arc = 1, Corrupted = 2 };
