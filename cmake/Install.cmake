# Installing the suite as a desktop application: the programs in bin/, the documentation in
# share/doc/sarvio/ (so that HelpDir, BinDir/../share/doc/sarvio, resolves in the installed tree
# as in the build tree), launchers, file types, icons, D-Bus activation files, manual pages,
# AppStream metadata, and the Debian package built by CPack (`make package`).
#
# A program is installed when its target exists, so the programs still to come join by themselves.
# Files that name the programs' folder (launchers, D-Bus files) are made at install time, from the
# prefix of that install: `cmake --install --prefix`, `make install PREFIX=...` and CPack's /usr
# all get the path they install to, whatever prefix the tree was configured with.

include(GNUInstallDirs)

set(SV_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(SV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/sarvio)
set(SV_ICON_DIR ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)

set(sv_installed_programs)
foreach(program svkernel svtray discstart qmsv svwebdrive svreg jobeditor jobconsole)
  if(TARGET ${program})
    list(APPEND sv_installed_programs ${program})
  endif()
endforeach()
install(TARGETS ${sv_installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The stand-alone restorer bundle, where the installed engine looks for it (beside its own folder,
# ../lib/sarvio/sv-restauration) to copy it beside a backup. Installed as built: its manifest
# names the sizes of these very files, so it is never stripped again.
if(TARGET sv_restorer_bundle)
  cmake_path(SET sv_restorer_destination NORMALIZE "${CMAKE_INSTALL_BINDIR}/../lib/sarvio/sv-restauration")
  install(DIRECTORY ${SV_RESTORER_DIR}/ DESTINATION ${sv_restorer_destination} USE_SOURCE_PERMISSIONS)
endif()

install(FILES README.md DESTINATION ${SV_DOC_DIR})

# File types and their icons.
install(FILES ${SV_DATA_DIR}/mime/sarvio.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages)
set(sv_mime_names job group link restore report)
foreach(name ${sv_mime_names})
  install(FILES ${SV_DATA_DIR}/icons/application-x-sarvio-${name}.svg
          DESTINATION ${SV_ICON_DIR}/scalable/mimetypes)
endforeach()
install(FILES ${SV_DATA_DIR}/icons/sarvio.svg DESTINATION ${SV_ICON_DIR}/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${SV_DATA_DIR}/icons/png/${size}x${size}/sarvio.png DESTINATION ${SV_ICON_DIR}/${size}x${size}/apps)
endforeach()

# Manual pages: French in fr/, English as the default.
foreach(page svkernel svreg)
  install(FILES ${SV_DATA_DIR}/man/fr/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1)
  install(FILES ${SV_DATA_DIR}/man/en/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Launchers: one per program or entry point that exists.
set(sv_desktop_entries Engine Restore Decrypt Tray)
set(sv_launchable fr.oskane.Sarvio.Tray.desktop)
if(TARGET jobeditor)
  list(APPEND sv_desktop_entries Editor)
endif()
if(TARGET jobconsole)
  list(APPEND sv_desktop_entries Console Reports)
  set(sv_launchable fr.oskane.Sarvio.Console.desktop)
endif()
set(sv_provided_binaries "")
foreach(program ${sv_installed_programs})
  string(APPEND sv_provided_binaries "    <binary>${program}</binary>\n")
endforeach()

set(sv_dbus_services Sarvio.SV4 SVTrayMngr.TrayManager4)

if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(sv_bindir_code "set(SV_BINDIR \"${CMAKE_INSTALL_BINDIR}\")")
else()
  set(sv_bindir_code "set(SV_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")")
endif()
set(sv_staging ${CMAKE_BINARY_DIR}/install-configured)
install(CODE "
  ${sv_bindir_code}
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(SV_LAUNCHABLE \"${sv_launchable}\")
  set(SV_PROVIDED_BINARIES \"${sv_provided_binaries}\")
  set(staging \"${sv_staging}\")
  foreach(entry ${sv_desktop_entries})
    configure_file(\"${SV_DATA_DIR}/applications/fr.oskane.Sarvio.\${entry}.desktop.in\"
                   \"\${staging}/applications/fr.oskane.Sarvio.\${entry}.desktop\" @ONLY)
    file(INSTALL \"\${staging}/applications/fr.oskane.Sarvio.\${entry}.desktop\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/applications\")
  endforeach()
  foreach(service ${sv_dbus_services})
    configure_file(\"${SV_DATA_DIR}/dbus/\${service}.service.in\" \"\${staging}/dbus/\${service}.service\" @ONLY)
    file(INSTALL \"\${staging}/dbus/\${service}.service\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/dbus-1/services\")
  endforeach()
  configure_file(\"${SV_DATA_DIR}/metainfo/fr.oskane.Sarvio.metainfo.xml.in\"
                 \"\${staging}/metainfo/fr.oskane.Sarvio.metainfo.xml\" @ONLY)
  file(INSTALL \"\${staging}/metainfo/fr.oskane.Sarvio.metainfo.xml\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/metainfo\")
")

# The Debian package: `make package` gives sarvio_<version>_amd64.deb. The library dependencies
# (Qt, SQLite, libzip, libcurl) are read from the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sarvio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Sarvio")
set(CPACK_PACKAGE_CONTACT "Sarvio <sarvio@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "suite de sauvegarde de bureau (interface en français)")
# The first line of the package's description is the summary above; these lines follow it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sarvio décrit chaque sauvegarde une fois pour toutes et l'exécute à la demande, en groupe,\n\
selon une planification ou à l'ouverture de la session : copie dans un dossier, une archive\n\
ZIP ou un disque à graver, versions, chiffrement, rapports par fichier et par mail,\n\
restauration.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs find one another and their windows through the session bus.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "default-dbus-session-bus | dbus-session-bus")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xorriso, libglib2.0-bin")
set(CPACK_STRIP_FILES ON)
include(CPack)
