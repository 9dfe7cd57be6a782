# What `cmake --install` puts where (GNUInstallDirs):
#   bin/                       nimbra, nimbra-convert
#   share/nimbra/skin, doc     skin archives and help documents (src/ui/ProgramFolders.h)
#   share/applications, metainfo, icons/hicolor   desktop entry, AppStream data, icon
#   share/man/man1             nimbra.1.gz, nimbra-convert.1.gz
#   share/bash-completion, zsh completion of nimbra-convert
# The build tree mirrors the data folders beside the programs: build/<preset>/skin and doc.

set(NIMBRA_APP_ID io.github.corvane.Nimbra)
set(NIMBRA_HOMEPAGE "https://github.com/corvane/nimbra")
# The screenshot that docs/screenshots/main-en.png holds, as the project's repository serves it.
set(NIMBRA_SCREENSHOT_URL
  "https://raw.githubusercontent.com/corvane/nimbra/main/docs/screenshots/main-en.png")
set(NIMBRA_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/nimbra)
set(nimbra_resources ${CMAKE_SOURCE_DIR}/resources)
set(nimbra_generated ${CMAKE_BINARY_DIR}/generated)

# The release date as the man pages, the AppStream release and the package changelog give it.
execute_process(COMMAND date -u -d ${NIMBRA_RELEASE_DATE} +%s
  OUTPUT_VARIABLE NIMBRA_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND env LC_ALL=C date -u -R -d ${NIMBRA_RELEASE_DATE}
  OUTPUT_VARIABLE NIMBRA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)

find_program(NIMBRA_GZIP gzip REQUIRED)
find_program(NIMBRA_HELP2MAN help2man)
find_program(NIMBRA_RSVG_CONVERT rsvg-convert)

# ---- programs ----
install(TARGETS nimbra-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET nimbra)
  install(TARGETS nimbra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# ---- help documents: copied beside the programs, installed with them ----
file(GLOB nimbra_help_documents CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/*.doc)
set(nimbra_help_copies)
foreach(document IN LISTS nimbra_help_documents)
  get_filename_component(name ${document} NAME)
  set(copy ${CMAKE_BINARY_DIR}/doc/${name})
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${document} ${copy}
    DEPENDS ${document}
    COMMENT "Copying help document ${name}")
  list(APPEND nimbra_help_copies ${copy})
endforeach()
# The same help as HTML pages, for desktops that have no program for the RTF documents.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB nimbra_help_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/src/*.md)
set(nimbra_help_pages ${CMAKE_BINARY_DIR}/doc/Nimbra_En.html ${CMAKE_BINARY_DIR}/doc/Nimbra_Cn.html
  ${CMAKE_BINARY_DIR}/doc/Nimbra_JP.html)
add_custom_command(OUTPUT ${nimbra_help_pages}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/make-help-html.py
          --out ${CMAKE_BINARY_DIR}/doc
  DEPENDS ${nimbra_help_sources} ${CMAKE_SOURCE_DIR}/scripts/make-help-html.py
          ${CMAKE_SOURCE_DIR}/scripts/make-help-rtf.py
  COMMENT "Making the help pages")
list(APPEND nimbra_help_copies ${nimbra_help_pages})
add_custom_target(nimbra_help_documents ALL DEPENDS ${nimbra_help_copies})
install(FILES ${nimbra_help_copies} DESTINATION ${NIMBRA_DATA_DESTINATION}/doc)

# ---- nimbra-convert's manual page, made from its --help so that the two agree ----
set(nimbra_man_pages)
if(NIMBRA_HELP2MAN)
  set(page ${nimbra_generated}/nimbra-convert.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${NIMBRA_RELEASE_EPOCH}
            ${NIMBRA_HELP2MAN} --no-info --no-discard-stderr
            --name "turn images into one PDF document"
            --include ${nimbra_resources}/man/nimbra-convert.h2m
            --output ${page} $<TARGET_FILE:nimbra-convert>
    DEPENDS nimbra-convert ${nimbra_resources}/man/nimbra-convert.h2m
    COMMENT "Making the manual page of nimbra-convert from its --help")
  list(APPEND nimbra_man_pages ${page})
else()
  message(WARNING "help2man not found (scripts/install-deps installs it): "
                  "nimbra-convert's manual page is not made")
endif()

# ---- the desktop program's data: skins, desktop entry, AppStream data, icon, manual page ----
if(NIMBRA_BUILD_GUI)
  # The archives only: their folder is also the build folder of skin/.
  set(skin_archives)
  foreach(language Cn En JP)
    list(APPEND skin_archives ${CMAKE_BINARY_DIR}/skin/nimbraskinRes_${language}.zip)
  endforeach()
  install(FILES ${skin_archives} DESTINATION ${NIMBRA_DATA_DESTINATION}/skin)

  install(FILES ${nimbra_resources}/desktop/${NIMBRA_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${nimbra_resources}/desktop/${NIMBRA_APP_ID}.metainfo.xml.in
    ${nimbra_generated}/${NIMBRA_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${nimbra_generated}/${NIMBRA_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  set(icon ${nimbra_resources}/icons/${NIMBRA_APP_ID}.svg)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  if(NIMBRA_RSVG_CONVERT)
    set(pngs)
    foreach(size 16 24 32 48 64 128 256)
      set(png ${nimbra_generated}/icons/${size}x${size}/${NIMBRA_APP_ID}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${nimbra_generated}/icons/${size}x${size}
        COMMAND ${NIMBRA_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon}
        DEPENDS ${icon}
        COMMENT "Rendering the ${size}x${size} icon")
      list(APPEND pngs ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(nimbra_icons ALL DEPENDS ${pngs})
  else()
    message(WARNING "rsvg-convert not found (scripts/install-deps installs it): "
                    "only the scalable icon is installed")
  endif()

  configure_file(${nimbra_resources}/man/nimbra.1.in ${nimbra_generated}/nimbra.1 @ONLY)
  list(APPEND nimbra_man_pages ${nimbra_generated}/nimbra.1)
endif()

# Manual pages are installed compressed, as Debian's policy wants them; -n keeps the name and
# time out of the archive, so the same page gives the same bytes.
set(compressed_pages)
foreach(page IN LISTS nimbra_man_pages)
  get_filename_component(name ${page} NAME)
  set(compressed ${nimbra_generated}/man/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${nimbra_generated}/man
    COMMAND ${NIMBRA_GZIP} -n -9 -c ${page} > ${compressed}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${name}")
  list(APPEND compressed_pages ${compressed})
endforeach()
add_custom_target(nimbra_man_pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# ---- shell completion of nimbra-convert ----
install(FILES ${nimbra_resources}/completion/nimbra-convert.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME nimbra-convert)
install(FILES ${nimbra_resources}/completion/_nimbra-convert
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
