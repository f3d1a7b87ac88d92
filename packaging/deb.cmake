# The Debian package of the project, made with `cpack -G DEB` in the build
# folder: everything `cmake --install` puts under /usr, with the shared
# libraries it needs found by dpkg-shlibdeps (package dpkg-dev). Named as
# Debian names CUPS drivers. packaging/lintian-notes says why the tags
# lintian still gives are right for it.
set(DRAVLIN_PACKAGE printer-driver-dravlin)

# The maintainer, "Name <address>": -DDRAVLIN_MAINTAINER=..., else
# $DEBFULLNAME and $DEBEMAIL (as dch takes them), else git's user.
if(NOT DRAVLIN_MAINTAINER)
  if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
    set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    execute_process(COMMAND git config user.name WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND git config user.email WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(name AND email)
      set(maintainer "${name} <${email}>")
    else()
      message(WARNING "No maintainer for the Debian package: set -DDRAVLIN_MAINTAINER=\"Name <address>\"")
      set(maintainer "The dravlin developers <dravlin@invalid.invalid>")
    endif()
  endif()
  set(DRAVLIN_MAINTAINER "${maintainer}" CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")
endif()

# The package's documents: the changelog and the copyright file, which
# carries MuPDF's (packaging/make-copyright).
set(doc_dir share/doc/${DRAVLIN_PACKAGE})
set(MUPDF_COPYRIGHT /usr/share/doc/libmupdf-dev/copyright CACHE FILEPATH "MuPDF's copyright file, as its Debian package states it")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
                   COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/package/changelog > ${CMAKE_BINARY_DIR}/package/changelog.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/package/changelog)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/copyright
                   COMMAND ${CMAKE_CURRENT_LIST_DIR}/make-copyright ${CMAKE_CURRENT_LIST_DIR}/copyright
                           ${MUPDF_COPYRIGHT} ${CMAKE_BINARY_DIR}/package/copyright
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_LIST_DIR}/make-copyright ${MUPDF_COPYRIGHT})
add_custom_target(dravlin_package_docs ALL
                  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz ${CMAKE_BINARY_DIR}/package/copyright)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz ${CMAKE_BINARY_DIR}/package/copyright DESTINATION ${doc_dir})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION share/lintian/overrides
        RENAME ${DRAVLIN_PACKAGE})

set(CPACK_PACKAGE_NAME ${DRAVLIN_PACKAGE})
set(CPACK_PACKAGE_VENDOR "The dravlin developers")
set(CPACK_PACKAGE_CONTACT "${DRAVLIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DRAVLIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "printer driver for PJL + PCL XL mono laser printers (XPS and PDF)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "dravlin turns XPS, OpenXPS and PDF print jobs into PJL + PCL XL print
streams for mono laser printers.
.
The package holds the converter xps2pxl, the stream checker pxlinspect,
the CUPS filters xpstopxl (XPS) and pdftopxl (PDF, text and images as
cups-filters lays them out) with the MIME types of XPS, the PPD of a
PCL XL mono laser printer with its duplex unit and optional trays, and
dravlin-printer-app, a Printer Application (PAPPL) that presents such
printers as IPP Everywhere printers to CUPS and driverless clients, with
its systemd unit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs are built with debugging information; the package carries
# them stripped, and without the compiler's notes, as dh_strip leaves them.
set(CPACK_STRIP_FILES ON)
foreach(program lib/dravlin/dravlin bin/xps2pxl bin/pxlinspect lib/cups/filter/xpstopxl lib/cups/filter/pdftopxl
                bin/dravlin-printer-app)
  install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
                                        \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program} COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups")
# The package was called dravlin before it was named as Debian names CUPS drivers.
set(CPACK_DEBIAN_PACKAGE_CONFLICTS "dravlin")
set(CPACK_DEBIAN_PACKAGE_REPLACES "dravlin")
# pdftopdf lays out every job with page options, and brings PDF, text,
# images and the test page to pdftopxl.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "cups-filters")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/prerm
    ${CMAKE_CURRENT_LIST_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
