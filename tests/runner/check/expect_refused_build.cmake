# Checks that a probe source builds as written and that the compiler refuses it once any one of
# the given names is defined, naming a deleted function, or saying the text given after the name
# (NAME=text, a text without commas).
#
#   cmake -DCOMPILER=g++ -DINCLUDE_DIR=... -DSOURCE=probe.cpp -DREFUSALS=NAME_A,NAME_B=text
#         -P expect_refused_build.cmake
foreach(variable IN ITEMS COMPILER INCLUDE_DIR SOURCE REFUSALS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "expect_refused_build.cmake needs -D${variable}=...")
  endif()
endforeach()

set(compile ${COMPILER} -std=c++20 -fsyntax-only "-I${INCLUDE_DIR}" "${SOURCE}")

execute_process(COMMAND ${compile} RESULT_VARIABLE status OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the probe does not build as written:\n${output}")
endif()

string(REPLACE "," ";" refusals "${REFUSALS}")
foreach(refusal IN LISTS refusals)
  set(expected "deleted function")
  if(refusal MATCHES "^([^=]+)=(.*)$")
    set(refusal "${CMAKE_MATCH_1}")
    set(expected "${CMAKE_MATCH_2}")
  endif()
  execute_process(COMMAND ${compile} "-D${refusal}" RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    message(FATAL_ERROR "the probe builds with ${refusal} defined")
  endif()
  string(FIND "${output}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "with ${refusal} defined the probe fails for another reason:\n${output}")
  endif()
  message(STATUS "${refusal}: refused")
endforeach()
