# Each library shows its users its own folder of src/ and nothing else of it: a header of
# another folder is found only through the library that holds it, so a widget header does
# not compile in the game, nor any Qt header in the records. The folder is reached through
# a link in the build tree, so that an include keeps naming its folder ("game/form1.h").
#   memoria_include_root(TARGET FOLDER PUBLIC|INTERFACE)
function(memoria_include_root target folder scope)
    cmake_path(GET folder FILENAME name)
    set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
    target_include_directories(${target} ${scope} ${root})
endfunction()
