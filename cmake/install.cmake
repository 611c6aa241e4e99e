# Where `cmake --install` and the Debian package put the game.
include(GNUInstallDirs)

set(MEMORIA_APPSTREAM_ID "it.memoria.Memoria")
set(_packaging ${PROJECT_SOURCE_DIR}/packaging/debian)
set(_staged ${CMAKE_BINARY_DIR}/packaging)

if(WIN32)
    set(MEMORIA_INSTALL_GAMESDIR ${CMAKE_INSTALL_BINDIR})
else()
    # Debian's place for games, on the PATH of its login shells.
    set(MEMORIA_INSTALL_GAMESDIR games)
endif()
set(MEMORIA_INSTALL_HELPER ${CMAKE_INSTALL_LIBEXECDIR}/memoria/memoria-record)

install(TARGETS memoria RUNTIME DESTINATION ${MEMORIA_INSTALL_GAMESDIR})
set(_programs ${MEMORIA_INSTALL_GAMESDIR}/memoria)
if(TARGET memoria-record)
    # Outside the PATH: only the game runs it. Its setuid and setgid bits are set by the package's
    # postinst (a statoverride), or by cmake --install as root. Never shipped in the
    # package's files: CPack makes them all root:root, so the helper would be setgid root
    # until the postinst ran.
    get_filename_component(_helper_dir ${MEMORIA_INSTALL_HELPER} DIRECTORY)
    install(TARGETS memoria-record RUNTIME DESTINATION ${_helper_dir})
    list(APPEND _programs ${MEMORIA_INSTALL_HELPER})
endif()
# A stripped install (the package's) also drops the compiler's notes, as Debian's own
# packages do.
foreach(_program IN LISTS _programs)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                                    --remove-section=.note
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_program}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()
    ")
endforeach()

# The menu entry names the game by its full path: the PATH of a systemd user session on
# Debian 12 has no /usr/games, so a bare name would not be found from every launcher.
install(CODE "
    file(READ \"${PROJECT_SOURCE_DIR}/resources/memoria.desktop\" _entry)
    string(REPLACE \"\nExec=memoria\n\"
           \"\nExec=\${CMAKE_INSTALL_PREFIX}/${MEMORIA_INSTALL_GAMESDIR}/memoria\n\"
           _entry \"\${_entry}\")
    file(WRITE \"${_staged}/memoria.desktop\" \"\${_entry}\")
")
install(FILES ${_staged}/memoria.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# AppStream finds a component by the file's name, which must be its id.
install(FILES ${PROJECT_SOURCE_DIR}/resources/memoria.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${MEMORIA_APPSTREAM_ID}.metainfo.xml)
install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/icon-21.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME memoria.svg)
# Rendered at build time by tools/render-icons.
foreach(size IN ITEMS 16 32 48)
    install(FILES ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/memoria.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

if(NOT WIN32)
    # The manual page and the changelog go compressed, as Debian wants them.
    find_program(MEMORIA_GZIP gzip REQUIRED)
    configure_file(${_packaging}/memoria.6.in ${_staged}/memoria.6 @ONLY)
    add_custom_command(OUTPUT ${_staged}/memoria.6.gz ${_staged}/changelog.gz
        COMMAND sh -c "\"$0\" -9n -c \"$1\" >\"$2\"" ${MEMORIA_GZIP}
                ${_staged}/memoria.6 ${_staged}/memoria.6.gz
        COMMAND sh -c "\"$0\" -9n -c \"$1\" >\"$2\"" ${MEMORIA_GZIP}
                ${_packaging}/changelog ${_staged}/changelog.gz
        DEPENDS ${_staged}/memoria.6 ${_packaging}/changelog
        COMMENT "Manual page and changelog, compressed"
        VERBATIM)
    add_custom_target(packaging-docs ALL DEPENDS ${_staged}/memoria.6.gz ${_staged}/changelog.gz)
    install(FILES ${_staged}/memoria.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES ${_staged}/changelog.gz ${_packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

    # The record directory, an absolute path outside the prefix. Into a DESTDIR (a package
    # being staged) it is a plain directory: ownership and modes are the postinst's work.
    # Installed for real by root, it gets what the postinst gives it: only the games group
    # writes there, through the setgid helper.
    configure_file(${PROJECT_SOURCE_DIR}/cmake/records-install.cmake.in
                   ${_staged}/records-install.cmake @ONLY)
    install(SCRIPT ${_staged}/records-install.cmake)
else()
    install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${MEMORIA_RECORD_DIR}\")")
endif()

if(WIN32)
    # Italian version resource with the application icon rendered by tools/render-icons.
    set(MEMORIA_ICO ${CMAKE_BINARY_DIR}/icons/memoria.ico)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/memoria.rc.in
                   ${CMAKE_BINARY_DIR}/memoria.rc @ONLY)
    target_sources(memoria PRIVATE ${CMAKE_BINARY_DIR}/memoria.rc)
    add_dependencies(memoria app-icons)
endif()

# Debian package: cpack -G DEB in a release build.
file(READ ${_packaging}/records.sh MEMORIA_RECORDS_SH)
if(TARGET memoria-record)
    set(_helper ${CMAKE_INSTALL_PREFIX}/${MEMORIA_INSTALL_HELPER})
    set(MEMORIA_HELPER_OVERRIDE "\
    # The helper saves for every user into a directory only the games group can write. It
    # runs as the games user too: a file a setgid-only program makes belongs to the pupil
    # who ran it, who could then rewrite the record at will.
    if ! dpkg-statoverride --list ${_helper} >/dev/null; then
        dpkg-statoverride --update --add games games 6755 ${_helper}
    fi")
    set(MEMORIA_HELPER_OVERRIDE_REMOVE "\
    if dpkg-statoverride --list ${_helper} >/dev/null; then
        dpkg-statoverride --remove ${_helper}
    fi")
endif()
configure_file(${_packaging}/postinst.in ${_staged}/postinst @ONLY)
configure_file(${_packaging}/postrm.in ${_staged}/postrm @ONLY)

set(CPACK_PACKAGE_NAME memoria)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Memoria")
set(CPACK_PACKAGE_CONTACT "Sviluppatori di Memoria <sviluppo@memoria.example.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://memoria.example.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gioco di memoria a coppie per un giocatore")
# One paragraph, each line within the 80 columns Debian's tools show.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Scrivi il tuo nome, gira le carte due alla volta e trova le coppie: ogni
quadro completato ne porta uno nuovo. In 15 minuti prova a battere il
record, condiviso da tutti gli utenti del computer e salvato in modo che
nessuno possa cambiarlo o cancellarlo a mano.")
set(CPACK_STRIP_FILES ON)
# The record directory is an absolute path outside the prefix: stage it under DESTDIR,
# which keeps the build's own prefix, so the package's prefix must be that one.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_staged}/postinst ${_staged}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the X11 platform plugin, Qt's
# Italian translation and the font the layout was measured with (libqt6svg6 comes from
# the shared-library check, since the program links it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation2")
include(CPack)
