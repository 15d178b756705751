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

# The names the installer shows: in the list of installed programs, on its
# pages and for its shortcuts. The MIT licence asks the user to accept
# nothing: no licence page; the licence is installed beside the programs.
set(CPACK_NSIS_DISPLAY_NAME "Ulvar конвертер ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Ulvar конвертер")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/win/icon.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/win/icon.ico")
# CPack picks the 64-bit folder only for MSVC builds.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit Unicode installer from a UTF-8 script.
set(CPACK_NSIS_EXECUTABLE "${CMAKE_CURRENT_SOURCE_DIR}/makensis-win64.sh")

# The installer's script is the project's own (NSIS.template.in, which says
# what it does and why), wholly Russian: CPack's offers every language of
# NSIS with English first, removes an installed version before the new one
# is in place, and installs over any files in the folder chosen. CPack looks
# for NSIS.template.in on the module path before taking its own.
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/NSIS.template.in" "${CMAKE_BINARY_DIR}/nsis/NSIS.template.in" COPYONLY)
list(PREPEND CMAKE_MODULE_PATH "${CMAKE_BINARY_DIR}/nsis")
include(CPack)
