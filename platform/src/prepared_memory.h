// Inside the platform layer: the block of temporary memory that a host asked
// to have faulted in ahead of its request (PlatformPrepareTempMemory).
#pragma once
#include <cstddef>

// The prepared block when a request of n bytes fits it (at least half its
// size, at most all of it), handed over once; null otherwise. The block is
// from malloc and goes back with free.
void* TakePreparedBlock(size_t n);
// Before a block is freed or moved: a helper still faulting it in stops.
void ReleasingBlock(void* block);
// Advises transparent huge pages for the whole 2 MB pages of a large block.
void AdviseHugePages(void* block, size_t n);
