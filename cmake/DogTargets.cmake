# dog_plugin_library(NAME SOURCES...)
# A static library that becomes part of the plug-in module. Its symbols are
# hidden so that the module exports nothing but its entry point.
function(dog_plugin_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC platform)
endfunction()

# dog_test(NAME SOURCES... [LIBS libs...] [LABELS labels...])
# A GoogleTest executable registered with ctest, one ctest entry per test.
# The label tsan puts its tests in the ThreadSanitizer pass of scripts/test.sh.
# Parameterized cases are named by their name generators; NO_PRETTY_VALUES
# keeps GoogleTest's print of the parameter (hundreds of characters of bytes
# for a record) out of the ctest name, which ctest pads every line to.
function(dog_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "DOG_BUILD_DIR=${CMAKE_BINARY_DIR}" LABELS "${T_LABELS}")
  # The ThreadSanitizer pass builds only what its tests need (tsan_tests).
  if("tsan" IN_LIST T_LABELS)
    if(NOT TARGET tsan_tests)
      add_custom_target(tsan_tests)
    endif()
    add_dependencies(tsan_tests ${name})
  endif()
endfunction()
