# The messages between the window and the record service: the standard library only, so
# that the fuzz target builds them on its own (it includes this file).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/include-root.cmake)
add_library(memoria_protocol STATIC ${CMAKE_CURRENT_LIST_DIR}/protocol.h
                                    ${CMAKE_CURRENT_LIST_DIR}/protocol.cpp)
memoria_include_root(memoria_protocol ${CMAKE_CURRENT_LIST_DIR} PUBLIC)
set_target_properties(memoria_protocol PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
