# cmake -P site.cmake, in the source folder: configures and builds the browser build through its
# preset, so that the web tests load the site as the sources stand.
execute_process(COMMAND ${CMAKE_COMMAND} --preset web OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build --preset web --parallel 6 COMMAND_ERROR_IS_FATAL ANY)
