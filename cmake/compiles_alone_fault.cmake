# The syntax check of sources alone (compiles_alone.mjs) on a small tree of its own: a source that
# passed is not compiled again while nothing it read changed, and once its header leaves out an
# include it uses, the source fails, named, with the compiler's words. The record kept with the
# sources spares a clone in another folder, with nothing in its cache, the same work, and no more:
# there only the sources that read a changed file are compiled, a header that the search now finds
# first counts as a change, and the check itself leaves the record as it was.
#   cmake -DCOMPILER=... -DNODE=... -DSCRIPT=... -DWORK=<folder> -P compiles_alone_fault.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src ${WORK}/first)
file(WRITE ${WORK}/src/names.hpp "#pragma once\n#include <string>\ninline std::string name() { return \"x\"; }\n")
file(WRITE ${WORK}/src/user.cpp "#include <names.hpp>\nint size() { return static_cast<int>(name().size()); }\n")
file(WRITE ${WORK}/src/other.cpp "#include <string>\nstd::string other() { return \"y\"; }\n")

# The tree's response file and list, wherever it is: an include folder searched before src.
function(write_list tree)
  file(WRITE ${tree}/check.rsp "-std=gnu++20\n-I${tree}/first\n-I${tree}/src\n-w\n-fsyntax-only\n")
  file(WRITE ${tree}/list "${COMPILER}\n${tree}/check.rsp\t${tree}/src/user.cpp\n${tree}/check.rsp\t${tree}/src/other.cpp\n")
endfunction()
write_list(${WORK})

# run_check(EXIT-CODE TEXT [TREE [OUT]]): the check in TREE (default WORK) with its own cache,
# reading TREE/passed and writing what passes to OUT (default TREE/out).
function(run_check expect_rc expect_text)
  set(tree ${WORK})
  if(ARGC GREATER 2)
    set(tree ${ARGV2})
  endif()
  set(out ${tree}/out)
  if(ARGC GREATER 3)
    set(out ${ARGV3})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QUILLO_COMPILES_ALONE_CACHE=${tree}/cache ${NODE} ${SCRIPT} ${tree}/list ${tree}/src ${tree}/passed ${out}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out_text ERROR_VARIABLE out_text)
  message("${out_text}")
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "the check ended with ${rc}, not ${expect_rc}")
  endif()
  if(NOT out_text MATCHES "${expect_text}")
    message(FATAL_ERROR "the check did not say: ${expect_text}")
  endif()
endfunction()

function(expect_record tree expected)
  file(READ ${tree}/passed record)
  if(NOT record STREQUAL expected)
    message(FATAL_ERROR "the check changed the record it only reads:\n${record}")
  endif()
endfunction()

run_check(0 "2 sources, 2 compiled [^\n]*, 0 unchanged since they last passed, 0 failed")
if(EXISTS ${WORK}/passed)
  message(FATAL_ERROR "the check wrote the record")
endif()
run_check(0 "2 sources, 0 compiled [^\n]*, 2 unchanged since they last passed, 0 failed")
# The developer's step: the record written in place.
run_check(0 "2 sources, 0 compiled" ${WORK} ${WORK}/passed)
file(READ ${WORK}/passed record)
if(NOT record MATCHES "\n[0-9a-f]+ src/other.cpp\n[0-9a-f]+ src/user.cpp\n$")
  message(FATAL_ERROR "the record does not hold both sources:\n${record}")
endif()

# A clone elsewhere with an empty cache: the record alone spares it.
set(CLONE ${WORK}-clone)
file(REMOVE_RECURSE ${CLONE})
file(MAKE_DIRECTORY ${CLONE}/src ${CLONE}/first)
file(COPY ${WORK}/src/names.hpp ${WORK}/src/user.cpp ${WORK}/src/other.cpp DESTINATION ${CLONE}/src)
file(COPY ${WORK}/passed DESTINATION ${CLONE})
write_list(${CLONE})
run_check(0 "2 sources, 0 compiled [^\n]*, 2 unchanged since they last passed, 0 failed" ${CLONE})
# There, a header one source reads changes: that source alone is compiled, it no longer compiles,
# it is left out of what passes now, and the record stays as it was.
file(WRITE ${CLONE}/src/names.hpp "#pragma once\ninline std::string name() { return \"x\"; }\n")
run_check(1 "2 sources, 1 compiled [^\n]*, 1 unchanged since they last passed, 1 failed\n[^\n]*does not hold 1 of them as they are now \\(user.cpp\\)[^\n]*\nCompilesAlone: failed: user.cpp\n" ${CLONE})
expect_record(${CLONE} "${record}")
file(READ ${CLONE}/out now)
if(now MATCHES "user.cpp" OR NOT now MATCHES "other.cpp")
  message(FATAL_ERROR "what passes now is not other.cpp alone:\n${now}")
endif()
# The header as it was, and a new one of the same name in a folder searched first: the file the
# source now reads is another, so it is compiled again, and fails.
file(COPY ${WORK}/src/names.hpp DESTINATION ${CLONE}/src)
run_check(0 "2 sources, 0 compiled" ${CLONE})
file(WRITE ${CLONE}/first/names.hpp "#pragma once\ninline std::string name() { return \"z\"; }\n")
run_check(1 "2 sources, 1 compiled [^\n]*, 1 unchanged since they last passed, 1 failed" ${CLONE})
expect_record(${CLONE} "${record}")
file(REMOVE_RECURSE ${CLONE})

# The header now leans on an include it no longer makes.
file(WRITE ${WORK}/src/names.hpp "#pragma once\ninline std::string name() { return \"x\"; }\n")
run_check(1 "CompilesAlone: user.cpp does not compile on its own:\nIn file included from [^\n]*user.cpp:1:\n[^\n]*names.hpp:2:13: error: [^ ]+string[^ ]+ in namespace [^ ]+std[^ ]+ does not name a type")
run_check(1 "CompilesAlone: failed: user.cpp")
file(REMOVE_RECURSE ${WORK})
