# The Debian package of the project, made with `cpack -G DEB` in the build
# folder: everything `cmake --install` puts under /usr, with the shared
# libraries it needs found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_PACKAGE_NAME dravlin)
set(CPACK_PACKAGE_VENDOR "The dravlin developers")
set(CPACK_PACKAGE_CONTACT "The dravlin developers <dravlin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "XPS to PJL + PCL XL for mono laser printers, with a CUPS filter")
set(CPACK_PACKAGE_DESCRIPTION "dravlin turns XPS and OpenXPS print jobs into PJL + PCL XL print streams \
for mono laser printers. The package holds the converter xps2pxl, the stream checker pxlinspect, the CUPS \
filters xpstopxl (XPS) and pdftopxl (PDF, text and images as cups-filters lays them out) with the MIME types \
of XPS, and a PPD for a generic PCL XL mono laser printer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs are built with debugging information; the package carries them stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups")
# pdftopdf lays out every job with page options, and brings PDF, text,
# images and the test page to pdftopxl.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "cups-filters")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
