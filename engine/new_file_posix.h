// File: engine/new_file_posix.h
//
// Implementation details of the POSIX file layer, past host_files.h: what
// the batch's flush (batch_flush_posix.cpp) reads of a NewFile that is being
// written.
#pragma once

#include <sys/types.h>

#include "engine/host_files.h"

namespace engine::host_files_internal {

// The descriptor the file's bytes are written through.
int DescriptorOf(const NewFile::State& file);

// The device that holds the file's folder.
dev_t DeviceOf(const NewFile::State& file);

}  // namespace engine::host_files_internal
