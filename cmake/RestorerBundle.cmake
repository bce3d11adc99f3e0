# Gathers the engine and everything it needs to start on a machine where the suite is not
# installed into one folder, the restorer bundle that a backup carries beside it:
#
#   MANIFEST            "sv-restauration <digest>" then one line per file: sha256, size, path
#   bin/svkernel        run paths set to $ORIGIN/../lib
#   bin/qt.conf         plugins found in ../plugins
#   lib/*.so.*          the libraries, named by their soname, run path $ORIGIN
#   plugins/<kind>/*.so the Qt platform plugins and what they load, run path $ORIGIN/../../lib
#
# Left to the machine: the C and C++ runtime (a machine with a C library as recent as the build
# machine's has them) and the graphics stack every desktop has and that the system's own graphics
# drivers, loaded into the process, share with it: GL/EGL/GLX (glvnd), DRM/GBM, libX11, libxcb
# itself, Wayland's client libraries, fontconfig and freetype (their configuration belongs to the
# system), expat and zlib. Everything else (Qt, libzip, SQLite, OpenSSL's libcrypto, ICU, glib,
# D-Bus, the xcb helper libraries a desktop without Qt programs may lack...) is carried.
#
# Run as a script: cmake -DENGINE=... -DOUT=... -DQT_PLUGINS=... -DPATCHELF=... -DSTRIP=...
#                        -P RestorerBundle.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var ENGINE OUT QT_PLUGINS PATCHELF)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "RestorerBundle: ${var} is not set")
  endif()
endforeach()

set(system_libraries
  # C and C++ runtime
  "^ld-linux" "^ld64" "^libc\\.so" "^libm\\.so" "^libmvec\\.so" "^libpthread\\.so" "^libdl\\.so"
  "^librt\\.so" "^libresolv\\.so" "^libutil\\.so" "^libanl\\.so" "^libnsl\\.so" "^libstdc\\+\\+\\.so"
  "^libgcc_s\\.so"
  # graphics stack
  "^libGL" "^libEGL\\.so" "^libOpenGL\\.so" "^libGLES" "^libdrm" "^libgbm\\.so" "^libX11"
  "^libXau\\.so" "^libXdmcp\\.so" "^libxcb\\.so" "^libwayland-" "^libfontconfig\\.so"
  "^libfreetype\\.so" "^libexpat\\.so" "^libz\\.so"
  # never a library of the program
  "^linux-vdso" "^linux-gate")

# Plugins carried: the platforms a restore may open on, and what the xcb and Wayland platforms load
# by themselves (GL integrations, decorations, shells, input methods for dead keys).
set(plugin_patterns
  "platforms/libqxcb.so" "platforms/libqoffscreen.so" "platforms/libqwayland*.so"
  "xcbglintegrations/*.so" "platforminputcontexts/*.so" "wayland-decoration-client/*.so"
  "wayland-graphics-integration-client/*.so" "wayland-shell-integration/*.so")

set(staging "${OUT}.tmp")
file(REMOVE_RECURSE "${staging}")
file(MAKE_DIRECTORY "${staging}/bin" "${staging}/lib" "${staging}/plugins")

file(COPY_FILE "${ENGINE}" "${staging}/bin/svkernel")
file(WRITE "${staging}/bin/qt.conf" "[Paths]\nPrefix=..\nPlugins=plugins\n")
# The launcher starts the engine through the system's loader when the disc does not keep the
# right to execute.
execute_process(COMMAND "${PATCHELF}" --print-interpreter "${ENGINE}" OUTPUT_VARIABLE interpreter
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR interpreter STREQUAL "")
  message(FATAL_ERROR "RestorerBundle: no program interpreter in ${ENGINE}")
endif()
file(WRITE "${staging}/bin/interpreter" "${interpreter}\n")

set(plugins)
set(plugin_sources)
foreach(pattern ${plugin_patterns})
  file(GLOB found "${QT_PLUGINS}/${pattern}")
  foreach(plugin ${found})
    file(RELATIVE_PATH relative "${QT_PLUGINS}" "${plugin}")
    get_filename_component(kind "${relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${staging}/plugins/${kind}")
    file(COPY_FILE "${plugin}" "${staging}/plugins/${relative}")
    list(APPEND plugins "${staging}/plugins/${relative}")
    list(APPEND plugin_sources "${plugin}")
  endforeach()
endforeach()
foreach(required platforms/libqxcb.so platforms/libqoffscreen.so)
  if(NOT EXISTS "${staging}/plugins/${required}")
    message(FATAL_ERROR "RestorerBundle: the Qt plugin ${required} is missing from ${QT_PLUGINS}")
  endif()
endforeach()

file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${ENGINE}"
  MODULES ${plugin_sources}
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved
  PRE_EXCLUDE_REGEXES ${system_libraries})
if(unresolved)
  message(FATAL_ERROR "RestorerBundle: libraries not found: ${unresolved}")
endif()

set(libraries)
foreach(library ${resolved})
  get_filename_component(name "${library}" NAME)
  file(REAL_PATH "${library}" real)
  file(COPY_FILE "${real}" "${staging}/lib/${name}")
  list(APPEND libraries "${staging}/lib/${name}")
endforeach()

# Debugging information is of no use on a backup disc and would make the bundle several times
# larger; the run paths are set after stripping.
if(STRIP)
  foreach(file "${staging}/bin/svkernel" ${libraries} ${plugins})
    execute_process(COMMAND "${STRIP}" --strip-unneeded "${file}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "RestorerBundle: ${STRIP} failed on ${file}")
    endif()
  endforeach()
endif()

function(set_run_path file path)
  execute_process(COMMAND "${PATCHELF}" --set-rpath "${path}" "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "RestorerBundle: ${PATCHELF} failed on ${file}")
  endif()
endfunction()
set_run_path("${staging}/bin/svkernel" "\$ORIGIN/../lib")
foreach(library ${libraries})
  set_run_path("${library}" "\$ORIGIN")
endforeach()
foreach(plugin ${plugins})
  set_run_path("${plugin}" "\$ORIGIN/../../lib")
endforeach()

# The manifest names every file with its digest; the first line's digest, over all of them, is
# what the engine compares to decide whether a backup's copy is still the engine's.
file(GLOB_RECURSE files RELATIVE "${staging}" "${staging}/*")
list(SORT files)
set(lines "")
foreach(file ${files})
  file(SHA256 "${staging}/${file}" digest)
  file(SIZE "${staging}/${file}" size)
  string(APPEND lines "${digest} ${size} ${file}\n")
endforeach()
string(SHA256 bundle_digest "${lines}")
file(WRITE "${staging}/MANIFEST" "sv-restauration ${bundle_digest}\n${lines}")

file(REMOVE_RECURSE "${OUT}")
file(RENAME "${staging}" "${OUT}")
