# The Windows packages, made by `cpack` in a cross build: a ZIP to unpack
# anywhere and an NSIS installer (64-bit, Unicode) with a Start-menu entry
# and an uninstaller, both holding the two programs.
install(TARGETS ulvar-converter ulvar-convert RUNTIME DESTINATION bin)

set(CPACK_PACKAGE_NAME "ulvar-converter")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Ulvar")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converts Russian plain-text files to one-line Windows-1251 text")
set(CPACK_PACKAGE_FILE_NAME "ulvar-converter-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Ulvar converter")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Ulvar converter")
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_STRIP_FILES ON)

# The Start-menu entry starts the window program.
set(CPACK_PACKAGE_EXECUTABLES "ulvar-converter" "Ulvar конвертер")
set(CPACK_NSIS_DISPLAY_NAME "Ulvar конвертер ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Ulvar конвертер")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\ulvar-converter.exe")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/win/icon.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/win/icon.ico")
# CPack picks the 64-bit folder only for MSVC builds.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit Unicode installer from a UTF-8 script.
set(CPACK_NSIS_EXECUTABLE "${CMAKE_CURRENT_SOURCE_DIR}/makensis-win64.sh")

# The installer speaks Russian, as the programs do, whatever the system's
# language: CPack's own script template, which offers every language of
# NSIS with English first and asks two questions in English, made over with
# Russian as its one language and those questions in Russian. CPack looks
# for NSIS.template.in on the module path before taking its own.
set(ULVAR_NSIS_TEMPLATE "${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in")
file(READ "${ULVAR_NSIS_TEMPLATE}" template)
string(REGEX REPLACE "(  !insertmacro MUI_LANGUAGE \"[A-Za-z]+\"[^\n]*\n)+" "  !insertmacro MUI_LANGUAGE \"Russian\"\n"
       template "${template}")
foreach(pair
    "is already installed. $\\n$\\nDo you want to uninstall the old version before installing the new one?|уже установлен. $\\n$\\nУдалить прежнюю версию перед установкой новой?"
    "\"Uninstall failed.\"|\"Не удалось удалить прежнюю версию.\""
    "\"Install Options\" \"Choose options for installing|\"Параметры установки\" \"Выберите параметры установки")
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
