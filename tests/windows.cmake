# The Windows build's tests, under wine on a desktop of their own (wine/desktop.py: Xvfb and
# openbox, started once for them all as a fixture), which is also ctest's emulator for them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(wine_desktop ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/wine/desktop.py --build ${PROJECT_BINARY_DIR})
set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_desktop} run)

add_test(NAME windows.desktop.start COMMAND ${wine_desktop} start)
set_tests_properties(windows.desktop.start PROPERTIES LABELS windows FIXTURES_SETUP wine_desktop TIMEOUT 600)
add_test(NAME windows.desktop.stop COMMAND ${wine_desktop} stop)
set_tests_properties(windows.desktop.stop PROPERTIES LABELS windows FIXTURES_CLEANUP wine_desktop)

# GoogleTest from Debian's sources, built with the cross compiler.
set(INSTALL_GTEST OFF)
set(BUILD_GMOCK OFF)
add_subdirectory(/usr/src/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

add_library(test_support STATIC support.cpp)
target_link_libraries(test_support PUBLIC frame gtest PRIVATE moire_png moire_warnings)

# Each test program runs whole, once per renderer (kind `render`; RENDERERS narrows them) or
# once (kind `once`): every wine start costs a good part of a second.
function(moire_windows_test name kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LIBRARIES;RENDERERS")
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} gtest_main moire_warnings)
  if(kind STREQUAL once)
    add_test(NAME windows.${name} COMMAND ${name})
    set_tests_properties(windows.${name} PROPERTIES LABELS windows FIXTURES_REQUIRED wine_desktop)
    return()
  endif()
  if(NOT arg_RENDERERS)
    set(arg_RENDERERS gl cpu)
  endif()
  foreach(renderer ${arg_RENDERERS})
    add_test(NAME windows.${renderer}.${name} COMMAND ${name})
    set_tests_properties(windows.${renderer}.${name} PROPERTIES LABELS windows FIXTURES_REQUIRED wine_desktop
      ENVIRONMENT MOIRE_RENDERER=${renderer})
  endforeach()
endfunction()

set(keyed_effects keyed_mono_effect keyed_pair_effect)
set(blended_effects blend_pair_effect blend_quad_effect blend_trio_effect)
moire_windows_test(blended_positions_test once LIBRARIES ${blended_effects})
moire_windows_test(image_test render LIBRARIES test_support moire_programs)
moire_windows_test(draw_order_test render LIBRARIES test_support)
moire_windows_test(keyed_test render LIBRARIES test_support ${keyed_effects})
moire_windows_test(blended_test render LIBRARIES test_support ${blended_effects})
moire_windows_test(contract_test render LIBRARIES test_support)
# The renderer's choice: forced, and left to the machine, whose GL under wine is Mesa's llvmpipe.
moire_windows_test(renderer_test once LIBRARIES moire_programs opengl32)
# Which activations of a demo that went to the background are a return: the Windows platform's own rule.
moire_windows_test(reactivation_test once LIBRARIES media_internal)
# The screensaver's preview in a host window, from a program named as a screensaver is.
moire_windows_test(saver_test once LIBRARIES test_support keyed_mono_effect)
set_target_properties(saver_test PROPERTIES SUFFIX .scr)
# What the Windows platform adds to a frame is its present: the CPU renderer's picture shown, or
# one SwapBuffers, whose driver allocations are not counted anyway.
moire_windows_test(allocation_test render LIBRARIES test_support moire_programs RENDERERS cpu)

# moire-capture.exe against the Linux build's moire-capture (the release preset's, in build/).
add_test(NAME windows.capture
  COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/wine/capture_test.py --build ${PROJECT_BINARY_DIR}
    --linux-capture ${PROJECT_SOURCE_DIR}/build/bin/moire-capture)
set_tests_properties(windows.capture PROPERTIES LABELS windows FIXTURES_REQUIRED wine_desktop TIMEOUT 900)

# keyed_mono as a console program, for the one end-to-end test that needs one: wine hands Ctrl+C
# to console programs only.
add_executable(keyed_mono_console ${PROJECT_SOURCE_DIR}/keyed/keyed_mono/main.cpp)
target_link_libraries(keyed_mono_console PRIVATE keyed_mono_effect moire_warnings)

# A program started as a double-click starts it: with no standard handles.
add_executable(without_handles wine/without_handles.cpp)
target_link_options(without_handles PRIVATE -municode)
target_link_libraries(without_handles PRIVATE moire_warnings)

# A window for a screensaver's preview (/p HWND), as Windows' dialog has one.
add_executable(preview_host wine/preview_host.cpp)
target_link_options(preview_host PRIVATE -municode)
target_link_libraries(preview_host PRIVATE moire_warnings)

# The demos under wine on the mode-switching X server (Xorg's dummy driver) with openbox.
add_test(NAME windows.e2e
  COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine_test.py --build ${PROJECT_BINARY_DIR}
    --demos ${PROJECT_BINARY_DIR}/demos.json)
# tests/suite.py's status for a run that tested nothing.
set_tests_properties(windows.e2e PROPERTIES LABELS windows RUN_SERIAL ON TIMEOUT 600 SKIP_RETURN_CODE 77)

# The demos as screensavers (NAME.scr) under wine on the same X server: /s, /p in the host's
# window, /c and the other arguments.
add_test(NAME windows.e2e.saver
  COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine_saver_test.py --build ${PROJECT_BINARY_DIR}
    --demos ${PROJECT_BINARY_DIR}/demos.json)
set_tests_properties(windows.e2e.saver PROPERTIES LABELS windows RUN_SERIAL ON TIMEOUT 600 SKIP_RETURN_CODE 77)

# The zip, made by CPack in a directory of its own, and what it holds.
add_test(NAME windows.package
  COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/wine/package_test.py --cpack ${CMAKE_CPACK_COMMAND}
    --objdump ${CMAKE_OBJDUMP} --build ${PROJECT_BINARY_DIR})
set_tests_properties(windows.package PROPERTIES LABELS windows FIXTURES_REQUIRED wine_desktop)
