# sv_add_qtest(NAME <name> SOURCES <files...> LIBS <targets...>)
# One QtTest executable per module. Each run gets its own temporary HOME and XDG folders
# (tests/with-temp-home) so that no test reads or writes the real user's settings hive.
function(sv_add_qtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE sv_build_flags Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  # The programs say which encoding every text literal has; tests may write plain literals.
  target_compile_options(${T_NAME} PRIVATE -UQT_NO_CAST_FROM_ASCII)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    SV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    SV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_test(NAME ${T_NAME}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/with-temp-home $<TARGET_FILE:${T_NAME}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(T_ENV "QT_QPA_PLATFORM=offscreen;SV_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(SV_TSAN)
    # Tests start programs (QProcess forks beside Qt's own threads), and run several times slower.
    list(APPEND T_ENV "TSAN_OPTIONS=die_after_fork=0 suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${T_ENV}")
endfunction()
