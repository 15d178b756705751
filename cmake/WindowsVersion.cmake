# Gives a Windows program its version resource (win/version.rc.in):
#   ulvar_add_version_resource(<target> "<file description>")
function(ulvar_add_version_resource target description)
  set(ULVAR_FILE_DESCRIPTION "${description}")
  set(ULVAR_ORIGINAL_NAME "${target}.exe")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/win/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
