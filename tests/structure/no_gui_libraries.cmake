# The command line and the SQLite extension load no GUI library, so they
# start at once on a machine with no display and in any SQLite client: none
# in what the loader resolves for PROGRAM.
execute_process(COMMAND ldd ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE libraries
  ERROR_VARIABLE libraries)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed:\n${libraries}")
endif()
if(NOT libraries MATCHES "libvardeck_paradox")
  message(FATAL_ERROR "ldd ${PROGRAM} names no library of ours:\n${libraries}")
endif()
string(REGEX MATCHALL "lib(Qt6Gui|Qt6Widgets|Qt6PrintSupport|fontconfig|freetype|X11|xcb|GL|EGL)[^ \t\n]*"
  gui "${libraries}")
if(gui)
  message(FATAL_ERROR "${PROGRAM} loads GUI libraries: ${gui}")
endif()
