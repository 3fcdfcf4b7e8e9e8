# zuva_library(<target> [QT] DEPS <libs...>)
# A library made of every .cpp file in the calling folder (not its subfolders).
# Headers are included as "<folder>/<File>.h" from the project root.
function(zuva_library target)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE zuva_warnings)
    if(ARG_QT)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zuva_gtest(<target> DEPS <libs...> [LONG <gtest filter> LONG_TIMEOUT <seconds>]
#            [SERIAL <gtest filter>])
# One GoogleTest executable made of every .cpp in a tests/ folder, registered in CTest.
# Tests matching the LONG filter (e.g. "*Soak*:*CrashLoop*") get their own, tighter
# timeout, so that a soak that hangs fails within bounds instead of holding up the run.
# Tests matching the SERIAL filter run alone: they kill a simulated unit and start
# another under the same port name, and a pseudo-terminal number that a test running
# beside them takes in between would look like the same device.
function(zuva_gtest target)
  cmake_parse_arguments(ARG "" "LONG;LONG_TIMEOUT;SERIAL" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} zuva_fakes GTest::gtest GTest::gmock GTest::gtest_main zuva_warnings)
  target_compile_definitions(${target} PRIVATE ZUVA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                               ZUVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(special "")
  foreach(filter ${ARG_LONG} ${ARG_SERIAL})
    if(special)
      string(APPEND special ":")
    endif()
    string(APPEND special "${filter}")
  endforeach()
  if(special)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${special}" PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
  if(ARG_LONG)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_LONG}" PROPERTIES TIMEOUT ${ARG_LONG_TIMEOUT})
  endif()
  if(ARG_SERIAL)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_SERIAL}"
                         PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
  endif()
endfunction()
