// File: win/open_with_server.h
//
// «Открыть с помощью» with several files selected, as Explorer hands them
// over. A verb with a command line ("…\ulvar-converter.exe" "%1") is started
// once per file, so ten files selected would open ten windows. A verb whose
// key names a drop target instead (shell\open\DropTarget, value Clsid) gets
// the whole selection at once: Explorer has COM start the class's local
// server, which is this program with "-Embedding", and drops the selection
// on the server's IDropTarget, as a drag would.
//
// Started so, the program serves one drop and then opens its window with the
// files dropped, exactly as when started with them as arguments
// (TForm1::OpenFiles): one file in the field, several or a folder a batch.
// The installer registers the class and the verb (packaging/NSIS.template.in).
//
// The drop is taken as Explorer expects of a drop target: Drop copies out
// the names and returns at once, and the window opens after it, from the
// program's own loop. No exception crosses COM: a call that fails (memory
// run out included) answers with its HRESULT.
//
// The COM objects are written by hand: mingw-w64 has no ATL, and the two
// small classes need no more than IUnknown's three methods beside their own.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <objidl.h>

namespace win {

// The class of the verb's drop target, as the installer registers it:
// {7D28150B-FE41-40A2-A4B6-F505BA2E0C26}.
inline constexpr CLSID OpenWithClassId = {
    0x7d28150b, 0xfe41, 0x40a2, {0xa4, 0xb6, 0xf5, 0x05, 0xba, 0x2e, 0x0c, 0x26}};

// How long the server waits for Explorer's drop before it ends without a
// window. Explorer drops within a moment of starting it; a server started
// by COM for any other client would otherwise stay in the background.
inline constexpr DWORD OpenWithWaitMs = 30000;

// True when the program's arguments (after its name) are COM's start of a
// local server: "-Embedding" or "/Embedding", in any case, alone.
bool StartedAsComServer(const std::vector<std::wstring>& arguments);

// Serves the class once, on this thread, whose apartment is single-threaded:
// registers its class factory for one activation, and dispatches the
// thread's messages until the drop target made for it has had a drop, or
// has been let go (DragLeave, or its last reference released) without one,
// or `waitMs` have passed; after a drop, until the holder has let go of the
// target too, for a moment at most, so that the program ends cleanly.
// Returns the files and folders the drop named, in
// its order; none when no drop came, the drop named no file, or the class
// could not be registered. Throws std::bad_alloc.
std::vector<std::wstring> ReceiveOpenWithFiles(DWORD waitMs = OpenWithWaitMs);

// Returns the paths that a data object of the shell names: its file list
// (CF_HDROP) where it has one, else the file-system paths of its shell
// items; none when it names neither, or an item outside the file system.
// Throws std::bad_alloc.
std::vector<std::wstring> FilesOf(IDataObject& data);

}  // namespace win
