# Fails when one of PROGRAMS (a ;-list) loads Qt Gui or Qt Widgets: the service and the tools that store jobs link
# only logic libraries. Each must load Qt Core, which shows that ldd read it.
foreach(program ${PROGRAMS})
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE libs ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${program} failed: ${err}")
  endif()
  if(NOT libs MATCHES "libQt6Core")
    message(FATAL_ERROR "${program}: ldd shows no Qt Core, so the check cannot tell:\n${libs}")
  endif()
  if(libs MATCHES "libQt6(Gui|Widgets)")
    message(FATAL_ERROR "${program} loads ${CMAKE_MATCH_0}:\n${libs}")
  endif()
endforeach()
