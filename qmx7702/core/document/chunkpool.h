#pragma once
// Memory for the chunks of the process's growing lists: a slot store for each chunk size, so
// that the chunks of many short lists lie together in large blocks, on huge pages, instead of
// each taking fresh pages of the heap. A chunk given back is used again for the next of its
// size; the pool keeps its blocks for the process's lifetime. Chunks above a quarter megabyte
// come from the heap. Any thread may take and give back.
#include <cstddef>

void* TakePoolChunk(std::size_t bytes);
// bytes as taken.
void GivePoolChunk(void* chunk, std::size_t bytes) noexcept;
