# How the engine's libraries are linked into a program.
#
# A program whose target property NIMBRA_STATIC_DEPENDENCIES is true gets the codec libraries,
# libdeflate and nettle from their static archives; every other program links the shared
# libraries (qpdf always comes from its archive, see src/pdf). nimbra-convert is linked this way:
# on a small folder, loading some forty shared libraries took longer than the conversion itself.
#
# nimbra_imaging and nimbra_pdf link the target nimbra_third_party; the generator expressions
# below are evaluated for the program being linked, so one build serves both kinds of program.
#
# Static archives must follow everything that uses them, so they are listed once, in one
# target, users before what they use.

set(nimbra_static_archive_names
  libtiff.a
  libpng16.a
  libopenjp2.a
  libjbig2dec.a
  libexif.a
  libgif.a
  libwebpdemux.a
  libwebp.a
  libLerc.a
  libjbig.a
  libzstd.a
  liblzma.a
  libdeflate.a
  libjpeg.a
  libz.a
  libnettle.a)

set(nimbra_static_archives "")
foreach(archive IN LISTS nimbra_static_archive_names)
  string(MAKE_C_IDENTIFIER "NIMBRA_STATIC_${archive}" variable)
  find_library(${variable} NAMES ${archive})
  if(NOT ${variable})
    message(FATAL_ERROR "${archive} not found: run scripts/install-deps")
  endif()
  list(APPEND nimbra_static_archives ${${variable}})
endforeach()

set(nimbra_is_static "$<BOOL:$<TARGET_PROPERTY:NIMBRA_STATIC_DEPENDENCIES>>")
set(nimbra_is_shared "$<NOT:${nimbra_is_static}>")

add_library(nimbra_third_party INTERFACE)
foreach(library IN ITEMS JPEG::JPEG PNG::PNG GIF::GIF TIFF::TIFF ZLIB::ZLIB
                         PkgConfig::OPENJP2 PkgConfig::JBIG2DEC PkgConfig::EXIF
                         PkgConfig::DEFLATE PkgConfig::NETTLE PkgConfig::WEBP
                         PkgConfig::WEBPDEMUX)
  target_link_libraries(nimbra_third_party INTERFACE "$<${nimbra_is_shared}:${library}>")
endforeach()
foreach(archive IN LISTS nimbra_static_archives)
  target_link_libraries(nimbra_third_party INTERFACE "$<${nimbra_is_static}:${archive}>")
endforeach()
# Debian ships libheif and its decoders (libde265, dav1d) as shared libraries only: every
# program links them so (dav1d directly too: the AV1 decoder libheif is given is ours).
target_link_libraries(nimbra_third_party INTERFACE PkgConfig::HEIF PkgConfig::DAV1D)
target_link_libraries(nimbra_third_party INTERFACE Threads::Threads m ${CMAKE_DL_LIBS})
