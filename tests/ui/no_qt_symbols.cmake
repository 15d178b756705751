# Fails when the library given as LIBRARY defines or references a Qt symbol:
# a Q-class (QString, QObject...) or a qt_ function.
execute_process(COMMAND ${NM} -C ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR symbols STREQUAL "")
  message(FATAL_ERROR "nm gave nothing for ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^A-Za-z0-9_](Q[A-Z][a-z][A-Za-z]*|qt_[A-Za-z]+)" found "${symbols}")
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "Qt symbols in ${LIBRARY}: ${found}")
endif()
message(STATUS "no Qt symbol in ${LIBRARY}")
