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

}  // namespace velkora
