# Given to the game's project() by the "fuzz" preset (CMAKE_PROJECT_memoria_INCLUDE), so the
# fuzz target joins that build without the game's own CMake files knowing about it.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/fuzz)
