# The include floors, judged on what the compiler resolved: once a target's objects are compiled,
# scripts/check_includes.sh reads their dependency records and fails the target when a file
# includes above its floor. Every CMakeLists.txt that makes compiled targets includes this file,
# which schedules the check of its targets for the end of that folder.
function(quorvel_check_includes_of_this_folder)
  get_property(_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      add_custom_command(TARGET ${_target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E env NINJA=${CMAKE_MAKE_PROGRAM}
          bash ${CMAKE_SOURCE_DIR}/scripts/check_includes.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
          "$<TARGET_OBJECTS:${_target}>"
        COMMAND_EXPAND_LISTS VERBATIM)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL quorvel_check_includes_of_this_folder)
