# The syntax check of sources alone (compiles_alone.mjs) on a small tree of its own: a source that
# passed is not compiled again while nothing it read changed, and once its header leaves out an
# include it uses, the source fails, named, with the compiler's words. The record kept with the
# sources spares a clone in another folder, with nothing in its cache, the same work, and no more.
#   cmake -DCOMPILER=... -DNODE=... -DSCRIPT=... -DWORK=<folder> -P compiles_alone_fault.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src)
file(WRITE ${WORK}/src/names.hpp "#pragma once\n#include <string>\ninline std::string name() { return \"x\"; }\n")
file(WRITE ${WORK}/src/user.cpp "#include \"names.hpp\"\nint size() { return static_cast<int>(name().size()); }\n")
file(WRITE ${WORK}/check.rsp "-std=gnu++20\n-I${WORK}/src\n-w\n-fsyntax-only\n")
file(WRITE ${WORK}/list "${COMPILER}\n${WORK}/check.rsp\t${WORK}/src/user.cpp\n")

function(run_check expect_rc expect_text)
  set(tree ${WORK})
  if(ARGC GREATER 2)
    set(tree ${ARGV2})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QUILLO_COMPILES_ALONE_CACHE=${tree}/cache ${NODE} ${SCRIPT} ${tree}/list ${tree}/src ${tree}/passed
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message("${out}")
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "the check ended with ${rc}, not ${expect_rc}")
  endif()
  if(NOT out MATCHES "${expect_text}")
    message(FATAL_ERROR "the check did not say: ${expect_text}")
  endif()
endfunction()

run_check(0 "1 sources, 1 compiled [^\n]*, 0 unchanged since they last passed, 0 failed")
run_check(0 "1 sources, 0 compiled [^\n]*, 1 unchanged since they last passed, 0 failed")
# A clone elsewhere with an empty cache: the record alone spares it.
set(CLONE ${WORK}-clone)
file(REMOVE_RECURSE ${CLONE})
file(MAKE_DIRECTORY ${CLONE}/src)
file(COPY ${WORK}/src/names.hpp ${WORK}/src/user.cpp DESTINATION ${CLONE}/src)
file(COPY ${WORK}/passed DESTINATION ${CLONE})
file(WRITE ${CLONE}/check.rsp "-std=gnu++20\n-I${CLONE}/src\n-w\n-fsyntax-only\n")
file(WRITE ${CLONE}/list "${COMPILER}\n${CLONE}/check.rsp\t${CLONE}/src/user.cpp\n")
run_check(0 "1 sources, 0 compiled [^\n]*, 1 unchanged since they last passed, 0 failed" ${CLONE})
# There, a header the source includes changes: the record no longer spares it, and the source
# that no longer compiles leaves the record.
file(WRITE ${CLONE}/src/names.hpp "#pragma once\ninline std::string name() { return \"x\"; }\n")
run_check(1 "CompilesAlone: failed: user.cpp" ${CLONE})
file(READ ${CLONE}/passed record)
if(record MATCHES "user.cpp")
  message(FATAL_ERROR "a source that failed stayed on the record:\n${record}")
endif()
file(REMOVE_RECURSE ${CLONE})
# The header now leans on an include it no longer makes.
file(WRITE ${WORK}/src/names.hpp "#pragma once\ninline std::string name() { return \"x\"; }\n")
run_check(1 "CompilesAlone: user.cpp does not compile on its own:\nIn file included from [^\n]*user.cpp:1:\n[^\n]*names.hpp:2:13: error: [^ ]+string[^ ]+ in namespace [^ ]+std[^ ]+ does not name a type")
run_check(1 "CompilesAlone: failed: user.cpp")
file(REMOVE_RECURSE ${WORK})
