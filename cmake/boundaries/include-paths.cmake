# Compiles one-include probes against each library's include path, as the library's own
# sources and its users see it: what the library may use must compile, what it may not use
# must not be found.
#   cmake -DCOMPILER=c++ -DPATHS=paths.cmake -DWORK=dir -P include-paths.cmake
# PATHS sets, for each library target, the list of its include directories.
cmake_minimum_required(VERSION 3.25)
include(${PATHS})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

set(problems "")
set(count 0)
function(probe target expect header)
    math(EXPR n "${count} + 1")
    set(count ${n} PARENT_SCOPE)
    set(source ${WORK}/${target}-${n}.cpp)
    file(WRITE ${source} "#include ${header}\n")
    set(flags "")
    foreach(dir IN LISTS ${target})
        list(APPEND flags -I${dir})
    endforeach()
    execute_process(COMMAND ${COMPILER} -std=c++20 -fPIC -fsyntax-only ${flags} ${source}
                    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
    if(expect STREQUAL "found" AND NOT status EQUAL 0)
        string(APPEND problems "${target} cannot include ${header}:\n${errors}\n")
    elseif(expect STREQUAL "missing")
        if(status EQUAL 0)
            string(APPEND problems "${target} can include ${header}\n")
        else()
            # Not found itself, not one of the headers it includes.
            string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" name "${header}")
            string(FIND "${errors}" "${name}: No such file or directory" gcc)
            string(FIND "${errors}" "'${name}' file not found" clang)
            if(gcc EQUAL -1 AND clang EQUAL -1)
                string(APPEND problems
                       "${target} fails on ${header} for another reason:\n${errors}\n")
            endif()
        endif()
    endif()
    set(problems "${problems}" PARENT_SCOPE)
endfunction()

# The journal's lines: the standard library alone.
probe(memoria_journal_line found [["journal/journal.h"]])
probe(memoria_journal_line missing <QString>)
probe(memoria_journal_line missing [["records/store.h"]])
# The records: the C++ standard library and POSIX, no Qt, nothing of the game.
probe(memoria_records found [["records/store.h"]])
probe(memoria_records found <sys/stat.h>)
probe(memoria_records missing <QString>)
probe(memoria_records missing <QtCore/QString>)
probe(memoria_records missing [["seams/seams.h"]])
probe(memoria_records missing [["game/form1.h"]])
# The lab's record on the computer: the records, no Qt, and no network client for the
# game to reach.
probe(memoria_lab found [["lab/lab.h"]])
probe(memoria_lab found [["records/store.h"]])
probe(memoria_lab missing <QString>)
probe(memoria_lab missing <libpq-fe.h>)
probe(memoria_lab missing [["game/form1.h"]])
# The messages between window and service, and the journal's view of them: the standard
# library and the records, no Qt, so that the fuzz target builds them on their own.
probe(memoria_protocol found [["wire/protocol.h"]])
probe(memoria_protocol missing <QString>)
probe(memoria_protocol missing [["records/store.h"]])
probe(memoria_journal found [["service/journal.h"]])
probe(memoria_journal missing <QString>)
# The seams: Qt Core.
probe(memoria_seams found [["seams/seams.h"]])
probe(memoria_seams missing <QWidget>)
probe(memoria_seams missing [["game/form1.h"]])
# The game: Qt Core, the seams and the records; no widget, no picture, no window.
probe(memoria_game found [["game/form1.h"]])
probe(memoria_game found <QString>)
probe(memoria_game missing <QWidget>)
probe(memoria_game missing <QColor>)
probe(memoria_game missing [["window/mainwindow.h"]])
probe(memoria_game missing [["platform/qtseams.h"]])
# The platform: Qt and the seams; it knows no game.
probe(memoria_platform found [["platform/qtseams.h"]])
probe(memoria_platform found <QWidget>)
probe(memoria_platform missing [["game/form1.h"]])
probe(memoria_platform missing [["records/store.h"]])
probe(memoria_platform missing [["window/picturebutton.h"]])
# The window: all of it.
probe(memoria_window found [["window/mainwindow.h"]])
probe(memoria_window found [["platform/nametext.h"]])

if(problems)
    message(FATAL_ERROR "${problems}")
endif()
message(STATUS "${count} probes as expected")
