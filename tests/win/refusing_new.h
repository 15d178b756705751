// File: tests/win/refusing_new.h
//
// A test program's own operator new and delete, over the process heap, for
// the tests of what happens when memory runs out: an allocation throws
// std::bad_alloc wherever the program's AllocationRefused says so. Included
// by exactly one file of a program, which defines AllocationRefused; it runs
// at every allocation, so it must neither allocate nor throw.
#pragma once

#include <cstddef>
#include <new>

#include <windows.h>

bool AllocationRefused() noexcept;

void* operator new(std::size_t size) {
  if (AllocationRefused()) throw std::bad_alloc();
  if (void* memory = ::HeapAlloc(::GetProcessHeap(), 0, size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  if (memory != nullptr) ::HeapFree(::GetProcessHeap(), 0, memory);
}
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
