# ZUVA_VERSION: the project's version and the commit count ("3.8+git186"), given to
# the programs (--version) through the generated header zuva/ZuvaVersion.h and to the
# Debian packages. Outside a git checkout the count is 0. ZUVA_VERSION_EXTRA (a
# number) is added to the count: the package test uses it to make a newer package
# from the same sources.
set(ZUVA_VERSION_EXTRA 0 CACHE STRING "Added to the commit count of the version")
set(ZUVA_COMMIT_COUNT 0)
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE result ERROR_QUIET)
  if(result EQUAL 0 AND count MATCHES "^[0-9]+$")
    set(ZUVA_COMMIT_COUNT ${count})
  endif()
endif()
math(EXPR ZUVA_COMMIT_COUNT "${ZUVA_COMMIT_COUNT} + ${ZUVA_VERSION_EXTRA}")
set(ZUVA_VERSION "${PROJECT_VERSION}+git${ZUVA_COMMIT_COUNT}")
# Rewritten only when the text changes, so that a new commit recompiles only the
# few files that include it.
configure_file(${PROJECT_SOURCE_DIR}/cmake/ZuvaVersion.h.in ${CMAKE_BINARY_DIR}/generated/zuva/ZuvaVersion.h @ONLY)
add_library(zuva_version INTERFACE)
target_include_directories(zuva_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
