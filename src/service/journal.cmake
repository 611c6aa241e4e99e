# The journal's view of what a client sent: the standard library and the record library
# only, so that the fuzz target builds it on its own (it includes this file).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/include-root.cmake)
add_library(memoria_journal STATIC ${CMAKE_CURRENT_LIST_DIR}/journal.h
                                   ${CMAKE_CURRENT_LIST_DIR}/journal.cpp)
memoria_include_root(memoria_journal ${CMAKE_CURRENT_LIST_DIR} PUBLIC)
target_link_libraries(memoria_journal PUBLIC memoria_records)
set_target_properties(memoria_journal PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
