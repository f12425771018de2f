#pragma once
// Handing memory that was freed back to the system.
//
// A load frees a whole DXF document, made of millions of small blocks, on its own thread; the C
// library keeps such memory for later allocations, spread over the pages of that thread's heap,
// and the process stays as large as it was at the load's peak while the window goes on to
// install and draw the scene.
namespace velkora {

// Returns every whole free page of every heap of the process to the system (where the C library
// allows; a no-op elsewhere). Safe on any thread; costs a walk over the heaps' free blocks.
void return_free_memory_to_system();

// Called once at start-up, before any large allocation: blocks of a megabyte and more (the line
// buffer, the per-segment columns, the indexes' arrays, the texts of a cache file) are mapped
// from the system one by one and go back to it the moment they are freed. The C library's own
// rule raises that bound to the largest block freed so far (up to 32 MB), after which the
// arrays of a large drawing land in the heaps, where what they leave when freed is held, in
// pieces between live blocks, for as long as the process runs: several hundred megabytes more
// at the peak of a large drawing's road.
void map_large_blocks_apart();

}  // namespace velkora
