# Reads every #include of src/ against what its folder may use: the folders of src/, each
# named by its folder ("game/form1.h", never "../"), and Qt Core alone, any Qt, or no Qt.
#   cmake -DSOURCE=src -DQT_CORE=dirs -P includes.cmake
# With -DPLANT=dir it checks itself instead: a copy of the tree with one include across
# each kind of boundary must be caught on every one of them, and on nothing else.
cmake_minimum_required(VERSION 3.25)

set(journal_uses journal)
set(journal_qt none)
set(records_uses records)
set(records_qt none)
# The record files are files only: the socket is the service's.
set(records_without sys/socket.h sys/un.h)
# The lab's record on the computer, and the sync program that alone holds the network.
set(lab_uses lab records journal)
set(lab_qt none)
set(seams_uses seams)
set(seams_qt core)
set(game_uses game lab records seams)
set(game_qt core)
# The core knows no socket: where the game is played is the window's side's choice.
set(game_without sys/socket.h sys/un.h)
set(platform_uses platform seams)
set(platform_qt any)
# The wire: the messages, which know nothing else, and the channel both ends speak them on.
set(wire_uses wire game seams)
set(wire_qt core)
# The service: never the window's side, nor the window.
set(service_uses service wire game lab platform records seams journal)
set(service_qt core)
# The window's side of the wire: never the service, nor the window.
set(client_uses client wire game records seams)
set(client_qt core)
set(window_uses window game platform records seams)
set(window_qt any)

set(core_dirs "")
foreach(dir IN LISTS QT_CORE)
    if(dir MATCHES "/QtCore$")
        list(APPEND core_dirs ${dir})
    endif()
endforeach()
if(NOT core_dirs)
    message(FATAL_ERROR "no QtCore folder in QT_CORE (${QT_CORE})")
endif()

function(in_qt_core header result)
    set(${result} FALSE PARENT_SCOPE)
    if(header MATCHES "^QtCore/")
        set(${result} TRUE PARENT_SCOPE)
    endif()
    foreach(dir IN LISTS core_dirs)
        if(EXISTS ${dir}/${header} AND NOT IS_DIRECTORY ${dir}/${header})
            set(${result} TRUE PARENT_SCOPE)
        endif()
    endforeach()
endfunction()

# Sets problems to one line per include that crosses a boundary: file:line: why.
function(check_tree root)
    set(found "")
    file(GLOB_RECURSE files RELATIVE ${root} ${root}/*.h ${root}/*.cpp)
    foreach(file IN LISTS files)
        if(NOT file MATCHES "^([a-z]+)/")
            continue() # main.cpp builds the program from every part
        endif()
        set(folder ${CMAKE_MATCH_1})
        if(NOT DEFINED ${folder}_uses)
            list(APPEND found "${file}: a folder with no rules here")
            continue()
        endif()
        file(STRINGS ${root}/${file} lines)
        set(number 0)
        foreach(line IN LISTS lines)
            math(EXPR number "${number} + 1")
            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)")
                continue()
            endif()
            set(quoted ${CMAKE_MATCH_1})
            set(header ${CMAKE_MATCH_2})
            set(where "${file}:${number}: ${header}:")
            if(quoted STREQUAL "\"")
                if(header MATCHES "\\.\\.")
                    list(APPEND found "${where} a path that climbs out of its folder")
                elseif(NOT header MATCHES "^([a-z]+)/")
                    list(APPEND found "${where} not named by its folder")
                elseif(NOT CMAKE_MATCH_1 IN_LIST ${folder}_uses)
                    list(APPEND found "${where} ${folder} may not use ${CMAKE_MATCH_1}")
                endif()
                continue()
            endif()
            if(header IN_LIST ${folder}_without)
                list(APPEND found "${where} ${folder} opens no socket")
                continue()
            endif()
            in_qt_core(${header} core)
            set(qt FALSE)
            if(core OR header MATCHES "^Qt[A-Za-z]*/" OR header MATCHES "^Q[A-Z]")
                set(qt TRUE)
            endif()
            if(qt AND ${folder}_qt STREQUAL "none")
                list(APPEND found "${where} ${folder} uses no Qt")
            elseif(qt AND ${folder}_qt STREQUAL "core" AND NOT core)
                list(APPEND found "${where} ${folder} uses Qt Core alone")
            endif()
        endforeach()
    endforeach()
    set(problems "${found}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED PLANT)
    check_tree(${SOURCE})
    if(problems)
        list(JOIN problems "\n" text)
        message(FATAL_ERROR "includes across a boundary:\n${text}")
    endif()
    message(STATUS "every include of ${SOURCE} keeps to its folder's boundary")
    return()
endif()

file(REMOVE_RECURSE ${PLANT})
file(COPY ${SOURCE}/ DESTINATION ${PLANT})
set(planted
    "game/planted1.cpp|<QWidget>"
    "game/planted2.cpp|<QtWidgets/QPushButton>"
    "game/planted3.cpp|\"window/mainwindow.h\""
    "game/planted4.cpp|\"../window/picturebutton.h\""
    "game/planted5.cpp|\"form1.h\""
    "records/planted6.cpp|<QString>"
    "seams/planted7.h|<QColor>"
    "platform/planted8.cpp|\"game/form1.h\""
    "service/planted9.cpp|<QWidget>"
    "window/planted10.cpp|\"service/gamehost.h\""
    "records/planted11.cpp|<sys/socket.h>"
    "lab/planted12.cpp|<QString>"
    "lab/planted13.cpp|\"game/form1.h\""
    "wire/planted14.cpp|\"service/gamehost.h\""
    "wire/planted15.cpp|<QWidget>"
    "window/planted16.cpp|\"wire/protocol.h\""
    "service/planted17.cpp|\"window/mainwindow.h\""
    "service/planted18.cpp|\"client/remotegame.h\""
    "client/planted19.cpp|\"service/gamehost.h\""
    "client/planted20.cpp|\"window/mainwindow.h\""
    "client/planted21.cpp|<QWidget>"
    "wire/planted22.cpp|\"client/play.h\""
    "window/planted23.cpp|\"client/remotegame.h\""
    "game/planted24.cpp|<sys/socket.h>")
foreach(entry IN LISTS planted)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 header)
    file(WRITE ${PLANT}/${file} "// planted\n#include <vector>\n#include ${header}\n")
endforeach()
check_tree(${PLANT})
set(wrong "")
foreach(entry IN LISTS planted)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 header)
    set(hits ${problems})
    list(FILTER hits INCLUDE REGEX "^${file}:3: ")
    if(NOT hits)
        string(APPEND wrong "not caught: ${header} in ${file}\n")
    endif()
    list(FILTER problems EXCLUDE REGEX "^${file}:3: ")
endforeach()
foreach(problem IN LISTS problems)
    string(APPEND wrong "caught where nothing was planted: ${problem}\n")
endforeach()
file(REMOVE_RECURSE ${PLANT})
if(wrong)
    message(FATAL_ERROR "${wrong}")
endif()
message(STATUS "every planted include across a boundary was caught")
