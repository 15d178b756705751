// File: cli/memory_reserve.h
//
// Memory put aside so that running out of it can be reported. Throwing
// std::bad_alloc needs memory of its own, for the exception, and where none
// is left the C++ runtime can only abort. Once the reserve is installed, an
// allocation that fails frees it and throws, so that the failure reaches its
// handler; the run takes the reserve again at each file
// (RefillMemoryReserve). Where even that cannot be had, the next failure
// calls the last resort, which must end the program without allocating.
#pragma once

namespace cli {

// Installs the reserve and the new-handler that spends it. Returns false,
// having installed nothing, when the reserve cannot be had at all.
bool InstallMemoryReserve(void (*lastResort)());

// Takes the reserve again once a failure has spent it and its file's memory
// is free again; does nothing when none is installed.
void RefillMemoryReserve();

}  // namespace cli
