# Where `cmake --install` puts the game; the Debian package (debian/) stages it with this.
include(GNUInstallDirs)

set(MEMORIA_APPSTREAM_ID "it.memoria.memoria")
set(_staged ${CMAKE_BINARY_DIR}/packaging)

# Debian's place for games, on the PATH of its login shells.
set(MEMORIA_INSTALL_GAMESDIR games)

install(TARGETS memoria RUNTIME DESTINATION ${MEMORIA_INSTALL_GAMESDIR})
if(TARGET memoria-record-service)
    # Outside the PATH: systemd starts it for each save (debian/*.socket, *.service), as the
    # games user, with no privilege of its own.
    install(TARGETS memoria-record-service
            RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/memoria)
endif()

if(TARGET memoria-lab-sync)
    # Started by its timer and path units (debian/*.timer, *.path), as the games user.
    install(TARGETS memoria-lab-sync RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/memoria)
endif()
# The lab's record: the SQL an administrator loads once on the school's server, and an
# example of each computer's settings, which hold a password and so are no conffile.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lab/memoria-lab.sql
        DESTINATION ${CMAKE_INSTALL_DATADIR}/memoria)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lab/laboratorio.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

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

# The school's texts, a file the administrator edits (a conffile of the package).
install(FILES ${PROJECT_SOURCE_DIR}/resources/scuola.conf DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/memoria)

# The manual page in English, and its Italian translation where man finds it for an Italian
# locale. The package compresses them (dh_compress).
configure_file(${PROJECT_SOURCE_DIR}/packaging/man/memoria.6.in ${_staged}/memoria.6 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/man/it/memoria.6.in ${_staged}/it/memoria.6 @ONLY)
install(FILES ${_staged}/memoria.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${_staged}/it/memoria.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/it/man6)

# The record directory, an absolute path outside the prefix, as a plain directory: its
# owner is the package's business (debian/rules), its files the record service's.
install(DIRECTORY DESTINATION ${MEMORIA_RECORD_DIR}
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)

