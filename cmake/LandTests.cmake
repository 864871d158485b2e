# land_add_test(name SOURCES a.cpp ... LIBS lib ... [GUI])
# One GoogleTest executable per folder. The test server's address and password come from the
# environment scripts/test sets; embedded databases use a lock folder of the build's own.
function(land_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE ${T_LIBS} land_test_support_gui GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} land_test_support GTest::gtest_main)
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fblock)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300
               # One variable only: the discovery's generated script keeps just the first of a
               # list. The others come from scripts/test.
               ENVIRONMENT "FIREBIRD_LOCK=${CMAKE_BINARY_DIR}/fblock")
endfunction()
