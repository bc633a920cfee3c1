# What `cmake --install` puts in place, and the Debian package that CPack builds from it
# (`cpack -G DEB` in the build folder).
include(GNUInstallDirs)

install(TARGETS vesk-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vesk)
  install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The desktop: the menu entry (it opens .vkp and .vkg files), its icon, and the two file
# types. The databases built from them are updated by the triggers of the packages that
# own those folders (desktop-file-utils, shared-mime-info, the icon theme).
install(FILES data/vesk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/vesk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/vesk-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME vesk.xml)
install(FILES editors/vesk.tmLanguage.json DESTINATION ${CMAKE_INSTALL_DATADIR}/vesk)

# Installs, when `cmake --install` runs rather than when CMake configures, every file in
# the folders that matches one of the patterns: the manual's pages may be written after
# the build was configured.
function(vesk_install_matching destination)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;PATTERNS")
  set(globs "")
  foreach(folder IN LISTS arg_FOLDERS)
    foreach(pattern IN LISTS arg_PATTERNS)
      string(APPEND globs " \"${folder}/${pattern}\"")
    endforeach()
  endforeach()
  install(CODE "
    file(GLOB vesk_files${globs})
    if(vesk_files)
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE
           FILES \${vesk_files})
    endif()")
endfunction()

# The manual (HTML, as the help window shows it) and the man pages, from doc/ in the
# sources or in the build; the example programs and goals beside the manual.
set(VESK_DOC_FOLDERS ${CMAKE_SOURCE_DIR}/doc ${CMAKE_BINARY_DIR}/doc)
vesk_install_matching(${CMAKE_INSTALL_DOCDIR}
  FOLDERS ${VESK_DOC_FOLDERS} PATTERNS *.html *.css *.png *.svg)
vesk_install_matching(${CMAKE_INSTALL_MANDIR}/man1 FOLDERS ${VESK_DOC_FOLDERS} PATTERNS *.1)
vesk_install_matching(${CMAKE_INSTALL_DOCDIR}/examples
  FOLDERS ${CMAKE_SOURCE_DIR}/examples PATTERNS *.vkp *.vkg *.inc)

# What Debian's policy asks of the package and not of a plain install: the copyright file
# and the changelog beside the manual, the lintian overrides (packaging/lintian-overrides
# says why each applies), man pages and changelog compressed with `gzip -9n`
# (no name or time in the header, so that a rebuild gives the same bytes). CPack's own
# install sets VESK_DEBIAN_PACKAGE (below); `cmake --install` leaves all of this out.
install(CODE "
  if(VESK_DEBIAN_PACKAGE)
    # file(INSTALL) adds DESTDIR itself; gzip is given the whole path.
    set(vesk_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\" TYPE FILE
         FILES \"${CMAKE_SOURCE_DIR}/packaging/copyright\"
               \"${CMAKE_SOURCE_DIR}/packaging/changelog.Debian\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\"
         TYPE FILE FILES \"${CMAKE_SOURCE_DIR}/packaging/lintian-overrides\" RENAME vesk)
    file(GLOB vesk_gzip \"\${vesk_root}/${CMAKE_INSTALL_MANDIR}/man1/*.1\")
    list(APPEND vesk_gzip \"\${vesk_root}/${CMAKE_INSTALL_DOCDIR}/changelog.Debian\")
    foreach(vesk_file IN LISTS vesk_gzip)
      execute_process(COMMAND gzip -9nf \"\${vesk_file}\" RESULT_VARIABLE vesk_status)
      if(NOT vesk_status EQUAL 0)
        message(FATAL_ERROR \"gzip -9n \${vesk_file} failed: \${vesk_status}\")
      endif()
    endforeach()
  endif()")

# ---- the Debian package ------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VENDOR "VESK developers")
set(CPACK_PACKAGE_CONTACT "VESK developers <vesk@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workbench and runner for the VESK logic language")
# The lines of the long description, each within the 80 columns of Debian's control file.
set(CPACK_PACKAGE_DESCRIPTION
  "VESK is a small logic language of facts, rules and goals. The package holds"
  "the desktop workbench (vesk), where programs and goals are edited, compiled,"
  "run and traced, the command-line runner (vesk-run), the manual and example"
  "programs.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision of the upstream version; packaging/changelog.Debian names the
# version it gives, and scripts/check_package.sh checks that the two agree.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_CUSTOM_INSTALL_VARIABLES VESK_DEBIAN_PACKAGE=ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The dependencies are read from the executables (dpkg-shlibdeps): the Qt 6 libraries the
# workbench links, the C and C++ runtimes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# No maintainer scripts: installing into applications/, mime/packages/ and
# icons/hicolor/ activates the file triggers of these packages, which rebuild the
# desktop, MIME and icon databases on install and on removal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
include(CPack)

# Both checks install the build (one into a staging folder, one through CPack), and an
# install writes install_manifest.txt in the build folder: they take turns.
set(VESK_INSTALL_CHECK_ARGS ${CMAKE_BINARY_DIR})
if(NOT TARGET vesk)
  list(APPEND VESK_INSTALL_CHECK_ARGS --no-workbench)
endif()
add_test(NAME Install.StagedFiles
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/check_install.sh ${VESK_INSTALL_CHECK_ARGS})
add_test(NAME Install.DebianPackage
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/check_package.sh ${VESK_INSTALL_CHECK_ARGS})
set_tests_properties(Install.StagedFiles Install.DebianPackage PROPERTIES
  RESOURCE_LOCK install TIMEOUT 300)
