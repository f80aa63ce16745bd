# cmake -DSOURCE_DIR=... -DSHIPPED=... -DTEACHER=... -DWORK=... -P package_version_test.cmake
# The package versions as apt orders them (dpkg --compare-versions): a teacher's package goes
# over the shipped one and over the same teacher's earlier build, also one with another table;
# a copy of the shipped table is the shipped package; the next release goes over them all.
include(${SOURCE_DIR}/cmake/PackageVersion.cmake)

file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${SHIPPED} ${WORK}/copy-of-shipped.txt)
file(READ ${TEACHER} teacher_text)
file(WRITE ${WORK}/changed-teacher.txt "${teacher_text}\n# one more line\n")

meresszim_package_version(shipped 1.0.0 ${SHIPPED} ${SHIPPED} 20261213010000)
meresszim_package_version(copy 1.0.0 ${WORK}/copy-of-shipped.txt ${SHIPPED} 20261213010000)
meresszim_package_version(first 1.0.0 ${TEACHER} ${SHIPPED} 20261213010000)
meresszim_package_version(rebuilt 1.0.0 ${TEACHER} ${SHIPPED} 20261213010001)
meresszim_package_version(changed 1.0.0 ${WORK}/changed-teacher.txt ${SHIPPED} 20261214080000)

function(expect a relation b)
  execute_process(COMMAND dpkg --compare-versions ${a} ${relation} ${b} RESULT_VARIABLE failed)
  if(failed)
    message(SEND_ERROR "expected ${a} ${relation} ${b}")
  endif()
endfunction()

if(NOT shipped STREQUAL "1.0.0" OR NOT copy STREQUAL "1.0.0")
  message(SEND_ERROR "the shipped model's package is ${shipped} (a copy of its table: ${copy}), not 1.0.0")
endif()
if(NOT first MATCHES "^1\\.0\\.0\\+tanar20261213010000\\.[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
  message(SEND_ERROR "a teacher's package is ${first}")
endif()
expect(${first} gt ${shipped})
expect(${rebuilt} gt ${first})
expect(${changed} gt ${rebuilt})
expect(1.0.1 gt ${changed})
