# Given to CMake as CMAKE_PROJECT_INCLUDE by bench/copy-bench: defines the benchmark driver in a
# tree whose top-level CMakeLists.txt does not list bench/ yet, once every library of the top level
# is defined (subdirectories cannot be added at that point, targets can).
function(sv_bench_define_driver)
  get_property(added GLOBAL PROPERTY SV_BENCH_ADDED)
  if(NOT added AND NOT TARGET copybench)
    add_executable(copybench ${CMAKE_SOURCE_DIR}/bench/copybench.cpp)
    target_link_libraries(copybench PRIVATE sv_build_flags svcore svrestore svstorage Qt6::Core)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL sv_bench_define_driver)
