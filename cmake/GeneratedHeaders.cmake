# Headers generated at configure time into the build folder, for every target to include:
#   NimbraVersion.h        the project version (project(VERSION) is its only source)
#   NimbraInstallLayout.h  the data folder relative to the programs' folder once installed
# Only relative paths go in: no build-tree or install-prefix path is compiled into a program.

file(RELATIVE_PATH NIMBRA_DATA_FROM_BINDIR
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/nimbra)

set(nimbra_generated_include ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/NimbraVersion.h.in
  ${nimbra_generated_include}/NimbraVersion.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/NimbraInstallLayout.h.in
  ${nimbra_generated_include}/NimbraInstallLayout.h @ONLY)
include_directories(${nimbra_generated_include})
