// File: engine/host_names_posix.h
//
// Implementation details of the POSIX file layer, past host_files.h: the
// host's name of a path as the user typed it, and the folder it lies in.
// Every call on the host goes through these, so that a path is turned into
// the host's bytes in one place and in one way.
#pragma once

#include <string>

namespace engine::host_files_internal {

// The host's UTF-8 name for a Windows-1251 path.
std::string HostPath(const std::string& path);

// The folder a host path's last name lies in, as a path to open.
std::string FolderOf(const std::string& hostPath);

}  // namespace engine::host_files_internal
