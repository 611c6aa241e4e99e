# Where `cmake --install` and the Debian package put the game.
include(GNUInstallDirs)

set(MEMORIA_APPSTREAM_ID "it.memoria.Memoria")

install(TARGETS memoria RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/memoria.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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

# The record directory is shared by every local user, and a save replaces a file that
# another user wrote, so it is writable by all and has no sticky bit. install(CODE) so the
# mode is set even where the directory already exists or umask would narrow it.
install(CODE "
    set(_dir \"\$ENV{DESTDIR}${MEMORIA_RECORD_DIR}\")
    message(STATUS \"Record directory: \${_dir}\")
    file(MAKE_DIRECTORY \"\${_dir}\")
    file(CHMOD \"\${_dir}\" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE GROUP_EXECUTE
         WORLD_READ WORLD_WRITE WORLD_EXECUTE)
")

if(WIN32)
    # Italian version resource with the application icon rendered by tools/render-icons.
    set(MEMORIA_ICO ${CMAKE_BINARY_DIR}/icons/memoria.ico)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/memoria.rc.in
                   ${CMAKE_BINARY_DIR}/memoria.rc @ONLY)
    target_sources(memoria PRIVATE ${CMAKE_BINARY_DIR}/memoria.rc)
    add_dependencies(memoria app-icons)
endif()

# Debian package: cpack -G DEB in a release build.
set(CPACK_PACKAGE_NAME memoria)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Memoria")
set(CPACK_PACKAGE_CONTACT "Memoria <memoria@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gioco di memoria a coppie per un giocatore")
set(CPACK_PACKAGE_DESCRIPTION
    "Scrivi il tuo nome, gira le carte due alla volta e trova le coppie; batti il record\ncondiviso da tutti gli utenti del computer.")
set(CPACK_STRIP_FILES ON)
# The record directory is an absolute path outside the prefix: stage it under DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the X11 platform plugin, Qt's
# Italian translation and the font the layout was measured with (libqt6svg6 comes from
# the shared-library check, since the program links it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation2")
include(CPack)
