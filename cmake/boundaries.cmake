# The folders keep to their boundaries by themselves (see include-root.cmake), and two tests
# hold them to it:
#   boundaries.include-paths  compiles one-include probes against each library's include
#                             path: what it may use must compile, what it may not must be
#                             not found;
#   boundaries.includes       reads every #include in src/ against the folders and the Qt
#                             modules its folder may use, which the include path alone
#                             cannot tell (<QtWidgets/QWidget> is found from Qt Core's path,
#                             "../window/..." from any folder).
set(_boundaries ${CMAKE_BINARY_DIR}/boundaries)
set(_paths)
foreach(target IN ITEMS memoria_journal_line memoria_records memoria_lab memoria_protocol memoria_journal memoria_seams
                        memoria_game memoria_platform memoria_window)
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
        set(_property INTERFACE_INCLUDE_DIRECTORIES)
    else()
        set(_property INCLUDE_DIRECTORIES)
    endif()
    string(APPEND _paths "set(${target} [[$<TARGET_PROPERTY:${target},${_property}>]])\n")
endforeach()
file(GENERATE OUTPUT ${_boundaries}/paths.cmake CONTENT "${_paths}")

add_test(NAME boundaries.include-paths
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DPATHS=${_boundaries}/paths.cmake
            -DWORK=${_boundaries}/probes -P ${CMAKE_CURRENT_LIST_DIR}/boundaries/include-paths.cmake)

get_target_property(_qt_core Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
add_test(NAME boundaries.includes
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/src "-DQT_CORE=${_qt_core}"
            -P ${CMAKE_CURRENT_LIST_DIR}/boundaries/includes.cmake)
# The reader itself: a tree with one include across a boundary must fail it.
add_test(NAME boundaries.includes-catches
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/src "-DQT_CORE=${_qt_core}"
            -DPLANT=${_boundaries}/planted -P ${CMAKE_CURRENT_LIST_DIR}/boundaries/includes.cmake)
set_tests_properties(boundaries.include-paths boundaries.includes boundaries.includes-catches
                     PROPERTIES LABELS boundaries)
