# cmake -DVARDECK=<program> -DPROJECT_VERSION=<v> -DIN=<vardeck.1.in> -DOUT=<vardeck.1> -P ...
# Writes vardeck(1) with its COMMANDS section taken from `vardeck --help`,
# so the page lists exactly the commands the program has.
execute_process(COMMAND ${VARDECK} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${VARDECK} --help failed (${status})")
endif()
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]* +[^\n]+" rows "${help}")
set(COMMANDS "")
foreach(row ${rows})
  string(REGEX MATCH "^\n  ([a-z][a-z0-9-]*) +(.+)$" matched "${row}")
  string(REPLACE "\\" "\\e" summary "${CMAKE_MATCH_2}")
  string(REPLACE "-" "\\-" name "${CMAKE_MATCH_1}")
  string(APPEND COMMANDS ".TP\n.B ${name}\n${summary}\n")
endforeach()
if(COMMANDS STREQUAL "")
  set(COMMANDS ".PP\nThis installation has none yet.\n")
endif()
configure_file(${IN} ${OUT} @ONLY)
