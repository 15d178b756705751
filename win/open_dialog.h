// File: win/open_dialog.h
//
// The open dialog of "..": the system's Common Item Dialog (IFileOpenDialog,
// the one with the navigation pane that Windows has shown since Vista),
// owned by the window, which the system centres it over. Where that COM
// object cannot be made (COM not initialised on the thread, the class not
// registered), the classic dialog of GetOpenFileNameW instead, placed by
// the system too. Either shows the filters «Текстовые» (*.txt), the one
// chosen, and «Все файлы» (*.*), lets the user pick several files (Ctrl and
// Shift with a click) or confirm a name under which no file is present, and
// leaves the program's current directory as it was, so that a relative name typed
// afterwards still resolves against the program's own folder.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <shobjidl.h>

namespace win {

// Shows the dialog modally over `owner` (which is disabled meanwhile),
// opening in `folder` (a full path; empty for where the system chooses) with
// `fileName` in its name field (a name within that folder; may be empty).
// Returns the full paths of the confirmed names, in the dialog's order, or
// none when the user cancelled or the dialog could not be shown.
std::vector<std::wstring> AskForTextFiles(HWND owner, const std::wstring& folder, const std::wstring& fileName);

}  // namespace win

// Implementation details only, past this point.
namespace win::open_dialog_internal {

// Makes the Common Item Dialog as CoCreateInstance does, with its result.
using ItemDialogMaker = HRESULT (*)(IFileOpenDialog** dialog);
// Replaces the making of the dialog, so that a test can see what follows
// when it fails; nullptr puts CoCreateInstance back.
void SetItemDialogMakerForTests(ItemDialogMaker maker);

}  // namespace win::open_dialog_internal
