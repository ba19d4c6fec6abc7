# vardeck_add_form(<target> NAME <form name> SOURCES <sources...> [NO_INSTALL])
#
# Builds one dialog form as a Qt plug-in that links the host library only,
# and sees only the headers of its door (host/CMakeLists.txt).
# The plug-in lands in ${CMAKE_BINARY_DIR}/${VARDECK_FORMS_DIR}, where the
# program looks for its forms in the build tree, and installs to
# ${VARDECK_FORMS_DIR}. The function writes <form name>.json ({"form": "<form
# name>"}) into the target's build folder, on the include path, so the
# plug-in class can say
#   Q_PLUGIN_METADATA(IID VARDECK_FORM_PLUGIN_IID FILE "<form name>.json")
# without a file of its own; a .json of that name beside the header wins.
# NO_INSTALL: a form that only the tests use. It lands in forms/ of its own
# build folder, apart from the program's forms, and a test that opens it
# looks there (setFormsDirectory).
function(vardeck_add_form target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "NO_INSTALL" "NAME" "SOURCES")
  if(NOT ARG_NAME)
    message(FATAL_ERROR "vardeck_add_form(${target}): NAME is required")
  endif()
  set(metadata_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_metadata)
  file(CONFIGURE OUTPUT ${metadata_dir}/${ARG_NAME}.json
       CONTENT "{ \"form\": \"${ARG_NAME}\" }\n")
  # Qt 6.4 drops sources given to qt_add_plugin itself.
  qt_add_plugin(${target} SHARED)
  target_sources(${target} PRIVATE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${metadata_dir})
  target_link_libraries(${target} PRIVATE vardeck_host_door)
  set(output_dir ${CMAKE_BINARY_DIR}/${VARDECK_FORMS_DIR})
  if(ARG_NO_INSTALL)
    set(output_dir ${CMAKE_CURRENT_BINARY_DIR}/forms)
  endif()
  set_target_properties(${target} PROPERTIES
    AUTOMOC ON
    LIBRARY_OUTPUT_DIRECTORY ${output_dir}
    INSTALL_RPATH "$ORIGIN/..")
  if(NOT ARG_NO_INSTALL)
    install(TARGETS ${target} LIBRARY DESTINATION ${VARDECK_FORMS_DIR})
  endif()
endfunction()
