# Installation and the two Debian packages: `brontal` (terminal, updater, desktop entry,
# icons, manual page) and `brontal-exchange` (server, systemd unit, configuration,
# manual page). `./run package` or `cpack` in the build folder writes them.
include(GNUInstallDirs)
# Packaging installs what the build made; it never starts a build of its own.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
find_package(Qt5 5.15 REQUIRED COMPONENTS Gui Svg)

set(pkg ${PROJECT_SOURCE_DIR}/packaging)
set(out ${PROJECT_BINARY_DIR}/packaging)

# Icons drawn once as SVG, rendered for the sizes desktops use.
set(BRONTAL_ICON_SIZES 16 22 24 32 48 64 128 256)
add_executable(brontal_render_icon ${pkg}/render_icon.cpp)
target_link_libraries(brontal_render_icon PRIVATE Qt5::Gui Qt5::Svg)
set(icon_pngs)
foreach(size ${BRONTAL_ICON_SIZES})
  list(APPEND icon_pngs ${out}/icons/${size}x${size}/apps/brontal.png)
endforeach()
add_custom_command(OUTPUT ${icon_pngs}
  COMMAND brontal_render_icon ${pkg}/brontal.svg ${out}/icons brontal ${BRONTAL_ICON_SIZES}
  DEPENDS brontal_render_icon ${pkg}/brontal.svg VERBATIM)

# Manual pages, compressed as Debian keeps them.
set(man_pages)
foreach(page brontal.1 brontal-exchange.1)
  add_custom_command(OUTPUT ${out}/${page}.gz
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${pkg}/${page} ${out}/${page}.gz
    DEPENDS ${pkg}/${page} VERBATIM)
  list(APPEND man_pages ${out}/${page}.gz)
endforeach()
add_custom_target(brontal_package_files ALL DEPENDS ${icon_pngs} ${man_pages})

# The terminal and its updater share a folder of their own; /usr/bin has a link.
file(MAKE_DIRECTORY ${out})
file(CREATE_LINK ../${BRONTAL_INSTALL_PROGRAM_DIR}/brontal ${out}/brontal SYMBOLIC)
install(TARGETS brontal brontal-updater RUNTIME DESTINATION ${BRONTAL_INSTALL_PROGRAM_DIR} COMPONENT terminal)
install(FILES ${out}/brontal DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT terminal)
install(FILES ${pkg}/brontal.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT terminal)
install(DIRECTORY ${out}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT terminal)
install(FILES ${pkg}/brontal.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT terminal)
install(FILES ${out}/brontal.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT terminal)

install(TARGETS brontal-exchange RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT exchange)
install(FILES ${pkg}/brontal-exchange.service DESTINATION lib/systemd/system COMPONENT exchange)
install(FILES ${pkg}/exchange.conf DESTINATION /etc/brontal COMPONENT exchange)
install(FILES ${out}/brontal-exchange.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT exchange)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brontal)
set(CPACK_PACKAGE_VENDOR "Brontal")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL terminal exchange)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Brontal developers <dev@brontal.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)

set(CPACK_DEBIAN_TERMINAL_PACKAGE_NAME brontal)
set(CPACK_DEBIAN_TERMINAL_PACKAGE_SECTION x11)
# dpkg-deb unpacks updates of a per-user copy; pkexec hands system updates to apt.
set(CPACK_DEBIAN_TERMINAL_PACKAGE_DEPENDS "dpkg")
set(CPACK_DEBIAN_TERMINAL_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_COMPONENT_TERMINAL_DESCRIPTION "Brontal trading terminal
Desktop terminal for the timber section of a commodity exchange: lots, bids,
deals, messages and deposits, with password and signature login. Includes the
updater that installs new versions the exchange publishes.")

set(CPACK_DEBIAN_EXCHANGE_PACKAGE_NAME brontal-exchange)
set(CPACK_DEBIAN_EXCHANGE_PACKAGE_SECTION net)
# Qt finds its database drivers at run time: no library dependency names them.
set(CPACK_DEBIAN_EXCHANGE_PACKAGE_DEPENDS "adduser, libqt5sql5-sqlite")
set(CPACK_DEBIAN_EXCHANGE_PACKAGE_SUGGESTS "libqt5sql5-psql, postgresql")
# The configuration is the administrator's: upgrades keep their changes.
file(WRITE ${out}/exchange/conffiles "/etc/brontal/exchange.conf\n")
set(CPACK_DEBIAN_EXCHANGE_PACKAGE_CONTROL_EXTRA
  ${pkg}/exchange/postinst ${pkg}/exchange/prerm ${pkg}/exchange/postrm ${out}/exchange/conffiles)
set(CPACK_DEBIAN_EXCHANGE_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_EXCHANGE_DESCRIPTION "Brontal exchange server
The exchange the Brontal terminals trade on: login, path, update, notice and
trading services over HTTP(S), on SQLite or PostgreSQL. Runs as a systemd
service under its own system user and publishes terminal updates.")

include(CPack)
