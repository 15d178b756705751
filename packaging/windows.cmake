# The Windows packages, made by `cpack` in a cross build: a ZIP to unpack
# anywhere and an NSIS installer (64-bit, Unicode) with a Start-menu entry
# and an uninstaller, both holding the two programs, the licence and a short
# Russian readme.
install(TARGETS ulvar-converter ulvar-convert RUNTIME DESTINATION bin)

# The texts beside the programs, made for Notepad whatever its version and
# the system's language: UTF-8 with a byte-order mark (without one, older
# Notepads and other editors read the bytes in the ANSI code page, which
# garbles Cyrillic on a system that is not Russian, and Windows-1251 would
# garble it there too), and CR LF line ends (Notepad before Windows 10 shows
# LF-only text as one line).
function(ulvar_install_windows_text source name)
  file(READ "${source}" text)
  string(REPLACE "\n" "\r\n" text "${text}")
  string(ASCII 239 187 191 byte_order_mark)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${name}" "${byte_order_mark}${text}")
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${name}" DESTINATION bin)
endfunction()
ulvar_install_windows_text("${PROJECT_SOURCE_DIR}/LICENSE" LICENSE.txt)
ulvar_install_windows_text("${CMAKE_CURRENT_SOURCE_DIR}/README.windows.txt" README.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/LICENSE" "${CMAKE_CURRENT_SOURCE_DIR}/README.windows.txt")

set(CPACK_PACKAGE_NAME "ulvar-converter")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Ulvar")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converts Russian plain-text files to one-line Windows-1251 text")
set(CPACK_PACKAGE_FILE_NAME "ulvar-converter-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Ulvar converter")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Ulvar converter")
set(CPACK_GENERATOR "ZIP;NSIS")
# The values below reach the NSIS script as written here, quotes and
# backslashes alike.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)

# The Start-menu entry starts the window program.
set(CPACK_PACKAGE_EXECUTABLES "ulvar-converter" "Ulvar конвертер")
set(CPACK_NSIS_DISPLAY_NAME "Ulvar конвертер ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Ulvar конвертер")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\ulvar-converter.exe")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/win/icon.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/win/icon.ico")
# The MIT licence asks the user to accept nothing: no licence page; the
# licence is installed beside the programs. CPack's own text on that page was
# an English placeholder.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
# CPack picks the 64-bit folder only for MSVC builds.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit Unicode installer from a UTF-8 script.
set(CPACK_NSIS_EXECUTABLE "${CMAKE_CURRENT_SOURCE_DIR}/makensis-win64.sh")

# Beyond CPack's own: the size that «Программы и компоненты» shows, the
# window in «Отправить» and in «Открыть с помощью» for text files (both pass
# the file's path on the command line), and all of it taken away again. Of
# .txt, only the program's own entry goes, and the list of programs it is in
# if that holds nothing else then (further below).
set(ulvar_uninstall_key "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ulvar converter")
set(ulvar_application_key "Software\\Classes\\Applications\\ulvar-converter.exe")
set(ulvar_open_with_key "Software\\Classes\\.txt\\OpenWithList\\ulvar-converter.exe")
set(ulvar_window "$INSTDIR\\bin\\ulvar-converter.exe")
# The line under each page names the program, not "Nullsoft Install System";
# CPack's own setting of it trims the text, which makensis on Linux cannot.
set(CPACK_NSIS_DEFINES "!include FileFunc.nsh\nBrandingText \"Ulvar конвертер ${PROJECT_VERSION}\"")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  \${GetSize} \"$INSTDIR\" \"/S=0K\" $0 $1 $2
  WriteRegDWORD SHCTX \"${ulvar_uninstall_key}\" \"EstimatedSize\" $0
  CreateShortCut \"$SENDTO\\Ulvar конвертер.lnk\" \"${ulvar_window}\"
  WriteRegStr SHCTX \"${ulvar_application_key}\" \"FriendlyAppName\" \"Ulvar конвертер\"
  WriteRegStr SHCTX \"${ulvar_application_key}\\SupportedTypes\" \".txt\" \"\"
  WriteRegStr SHCTX \"${ulvar_application_key}\\shell\\open\\command\" \"\" '\"${ulvar_window}\" \"%1\"'
  WriteRegStr SHCTX \"${ulvar_open_with_key}\" \"\" \"\"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  Delete \"$SENDTO\\Ulvar конвертер.lnk\"
  DeleteRegKey SHCTX \"${ulvar_application_key}\"
  DeleteRegKey SHCTX \"${ulvar_open_with_key}\"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
")

# The installer speaks Russian, as the programs do, whatever the system's
# language: CPack's own script template, which offers every language of
# NSIS with English first and asks two questions in English, made over with
# Russian as its one language and those questions in Russian. CPack looks
# for NSIS.template.in on the module path before taking its own.
set(ULVAR_NSIS_TEMPLATE "${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in")
file(READ "${ULVAR_NSIS_TEMPLATE}" template)
string(REGEX REPLACE "(  !insertmacro MUI_LANGUAGE \"[A-Za-z]+\"[^\n]*\n)+" "  !insertmacro MUI_LANGUAGE \"Russian\"\n"
       template "${template}")
# Besides: the uninstaller's shortcut named in Russian, the line each
# registry value writes into the list of details, and the vendor's key,
# which CPack leaves behind empty, removed when nothing else is in it.
foreach(pair
    "is already installed. $\\n$\\nDo you want to uninstall the old version before installing the new one?|уже установлен. $\\n$\\nУдалить прежнюю версию перед установкой новой?"
    "\"Uninstall failed.\"|\"Не удалось удалить прежнюю версию.\""
    "\"Install Options\" \"Choose options for installing|\"Параметры установки\" \"Выберите параметры установки"
    "\\Uninstall.lnk\"|\\Удалить Ulvar конвертер.lnk\""
    "DetailPrint \"Set install registry entry: '$1' to '$0'\"|DetailPrint \"Запись в реестре: '$1' = '$0'\""
    "  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n|  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\"\n  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX \"Software\\Classes\\.txt\\OpenWithList\"\n")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 english)
  list(GET pair 1 russian)
  string(FIND "${template}" "${english}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "CPack's NSIS template no longer holds \"${english}\"; see packaging/windows.cmake")
  endif()
  string(REPLACE "${english}" "${russian}" template "${template}")
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/nsis/NSIS.template.in" "${template}")
list(PREPEND CMAKE_MODULE_PATH "${CMAKE_BINARY_DIR}/nsis")
include(CPack)
