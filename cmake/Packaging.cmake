# `make package`: a Debian package built by CPack from the install rules (cmake/Install.cmake).
# Its dependencies come from the binaries (dpkg-shlibdeps); it carries the copyright file and
# the changelog that Debian's policy asks of every package. The Makefile's target `package`
# configures a Release build for it in build/package.

set(NIMBRA_PACKAGE_MAINTAINER "Corvane <maintainers@users.noreply.c-seed-ae7f9e83.example>"
  CACHE STRING "Maintainer of the Debian package: name <address>")

set(nimbra_package_doc ${CMAKE_BINARY_DIR}/generated/package)
configure_file(${CMAKE_SOURCE_DIR}/resources/package/copyright.in
  ${nimbra_package_doc}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/package/changelog.in
  ${nimbra_package_doc}/changelog @ONLY)
add_custom_command(OUTPUT ${nimbra_package_doc}/changelog.gz
  COMMAND ${NIMBRA_GZIP} -n -9 -c ${nimbra_package_doc}/changelog > ${nimbra_package_doc}/changelog.gz
  DEPENDS ${nimbra_package_doc}/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(nimbra_package_changelog ALL DEPENDS ${nimbra_package_doc}/changelog.gz)
install(FILES ${nimbra_package_doc}/copyright ${nimbra_package_doc}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nimbra)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nimbra)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${NIMBRA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # nimbra_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NIMBRA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${NIMBRA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The skins and dialogs show Chinese and Japanese text; Qt's own texts (message box buttons,
# file dialogs) come in those languages from Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn images into one PDF document")
# The long description: CPack puts the summary above it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Nimbra turns a list of JPEG, PNG, BMP, GIF, TIFF, JPEG 2000 and JBIG2 images
into one PDF document, one page per image, with page size, margins, scale,
opacity, rotation, open and permission passwords (AES-256) and fast web view.
It keeps every image without loss: JPEG, JPEG 2000, fax TIFF and JBIG2 data go
into the document as they are.

The package holds the desktop program nimbra, with an English, Chinese and
Japanese user interface, and the command-line converter nimbra-convert.")
include(CPack)
