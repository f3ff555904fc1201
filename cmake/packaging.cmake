# What a user's installation carries besides the programs: the version header that --version
# prints, the manual pages, the bash completion, the licence and changelog, and the Debian
# package made from all of it (tools/package.sh).
include(GNUInstallDirs)

# The version of project() is the only one: everything in C++ takes it from this header
# (linked as moque_version).
configure_file(${PROJECT_SOURCE_DIR}/cmake/moque_version.h.in ${PROJECT_BINARY_DIR}/generated/moque_version.h @ONLY)
add_library(moque_version INTERFACE)
target_include_directories(moque_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
foreach(program moque moque-cli)
  if(TARGET ${program})
    target_link_libraries(${program} PRIVATE moque_version)
    # With relro, bindnow leaves the whole offset table read-only once the program runs.
    target_link_options(${program} PRIVATE -Wl,-z,relro,-z,now)
  endif()
endforeach()

# Renders the committed icon PNGs again from the drawing the window uses (not built by default).
if(TARGET moque_gui)
  add_executable(moque_render_icons EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tools/icons/render_icons.cpp)
  target_link_libraries(moque_render_icons PRIVATE moque_gui)
endif()

# A stripped install also drops the compiler's notes from the programs, as Debian's strip does.
install(CODE "set(moque_objcopy \"${CMAKE_OBJCOPY}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program moque moque-cli)
      set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
      if(EXISTS "${file}")
        execute_process(COMMAND "${moque_objcopy}" --remove-section=.comment --remove-section=.note "${file}"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])

# Manual pages: pandoc Markdown in data/man, made into compressed man pages at build time.
find_program(MOQUE_PANDOC pandoc)
find_program(MOQUE_GZIP gzip REQUIRED)
set(moque_pages moque-cli)
if(TARGET moque)
  list(APPEND moque_pages moque)
endif()
set(moque_doc_outputs)
if(MOQUE_PANDOC)
  foreach(page IN LISTS moque_pages)
    set(source ${PROJECT_SOURCE_DIR}/data/man/${page}.1.md)
    set(out ${PROJECT_BINARY_DIR}/man/${page}.1)
    add_custom_command(
      OUTPUT ${out}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${MOQUE_PANDOC} --standalone --to man -M "footer=moque ${PROJECT_VERSION}" -o ${out} ${source}
      COMMAND ${MOQUE_GZIP} -9 -n -f ${out}
      DEPENDS ${source}
      COMMENT "Manual page ${page}(1)"
      VERBATIM)
    list(APPEND moque_doc_outputs ${out}.gz)
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
else()
  message(STATUS "pandoc not found: the manual pages are not made (tools/setup.sh installs it)")
endif()

# Debian wants the changelog compressed; the copyright file holds the licence.
set(moque_changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${moque_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND sh -c "${MOQUE_GZIP} -9 -n -c '${PROJECT_SOURCE_DIR}/data/debian/changelog' > '${moque_changelog}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
  VERBATIM)
list(APPEND moque_doc_outputs ${moque_changelog})
add_custom_target(moque_docs ALL DEPENDS ${moque_doc_outputs})
# The example site recipes, which --demo loads as kinds (ShippedRecipeFolder finds them
# as ../share/moque/recipes from the program).
file(GLOB moque_recipes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/recipes/*.ini)
install(FILES ${moque_recipes} DESTINATION ${CMAKE_INSTALL_DATADIR}/moque/recipes)

install(FILES ${moque_changelog} ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${PROJECT_SOURCE_DIR}/data/completion/moque-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The daily sync, as systemd user units (systemctl --user enable --now moque-sync.timer).
# The folder is lib/systemd/user under the prefix whatever the library folder is; the
# service runs moque-cli where it is installed.
configure_file(${PROJECT_SOURCE_DIR}/data/systemd/moque-sync.service.in ${PROJECT_BINARY_DIR}/systemd/moque-sync.service
               @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/systemd/moque-sync.timer ${PROJECT_BINARY_DIR}/systemd/moque-sync.timer
               COPYONLY)
install(FILES ${PROJECT_BINARY_DIR}/systemd/moque-sync.timer DESTINATION lib/systemd/user)
# The prefix is the install's own (the package's /usr), known only when it installs.
install(CODE "set(moque_service_template \"${PROJECT_SOURCE_DIR}/data/systemd/moque-sync.service.in\")
              set(moque_bindir \"${CMAKE_INSTALL_BINDIR}\")")
install(CODE [[
  if(IS_ABSOLUTE "${moque_bindir}")
    set(CMAKE_INSTALL_FULL_BINDIR "${moque_bindir}")
  else()
    set(CMAKE_INSTALL_FULL_BINDIR "${CMAKE_INSTALL_PREFIX}/${moque_bindir}")
  endif()
  set(unit "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/user/moque-sync.service")
  message(STATUS "Installing: ${unit}")
  configure_file("${moque_service_template}" "${unit}" @ONLY)
]])

if(BUILD_TESTING AND TARGET moque-cli)
  add_test(NAME ManPages.CoverEveryOption
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/man_pages_test.sh
                   ${PROJECT_SOURCE_DIR} $<TARGET_FILE:moque-cli> $<$<TARGET_EXISTS:moque>:$<TARGET_FILE:moque>>)
  add_test(NAME BashCompletion.CompletesCommandLine
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/completion_test.sh
                   ${PROJECT_SOURCE_DIR}/data/completion/moque-cli $<TARGET_FILE:moque-cli>)
  add_test(NAME SyncUnits.AreValidAndRunTheInstalledSync
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/sync_units_test.sh ${PROJECT_BINARY_DIR}/systemd
                   ${CMAKE_INSTALL_FULL_BINDIR})
  set_tests_properties(ManPages.CoverEveryOption BashCompletion.CompletesCommandLine SyncUnits.AreValidAndRunTheInstalledSync
                       PROPERTIES LABELS packaging TIMEOUT 300)  # a hang guard only
endif()

# The Debian package: dependencies from dpkg-shlibdeps, stripped binaries, installed under /usr.
# tools/package.sh builds what is installed first; cpack then does not wait for every test
# program to build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moque)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Moque developers")
set(CPACK_PACKAGE_CONTACT "The Moque developers <studio@moque.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS aria2)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://moque.example/)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo album downloader for the desktop and the terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Moque downloads whole photo albums in one go. Type an album owner's user
name, pick one of seven photo services, tick albums, and the pictures land
in folder/user/album, several at a time, with three naming modes, three
duplicate policies, per-picture progress and a completion report. The
picture addresses can also be exported to a text file or handed to aria2.
.
The package holds the desktop program moque and the command-line program
moque-cli, which offers the same commands without a window. Both carry
demo services, so they can be tried without network access.")
include(CPack)
