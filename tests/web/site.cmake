# cmake -DBUILD=DIR -P site.cmake, in the source folder: configures and builds the browser build
# through its preset, in DIR rather than the preset's own folder, so that the web tests load the
# site as the sources stand, and a test run writes nothing outside its build tree.
execute_process(COMMAND ${CMAKE_COMMAND} --preset web -B ${BUILD} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --parallel 6 COMMAND_ERROR_IS_FATAL ANY)
