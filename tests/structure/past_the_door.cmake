# Builds the probe that includes a host header beyond the door; passes only
# when the build fails because that header is not found.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target past_the_door
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "A form could include host/forms/form_impl.h")
endif()
if(NOT output MATCHES "host/forms/form_impl.h")
  message(FATAL_ERROR "The probe failed for another reason:\n${output}")
endif()
