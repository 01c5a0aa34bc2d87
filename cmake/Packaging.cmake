# `make package` (or `cmake --build build --target package`): a Debian
# package of everything `cmake --install` puts in place, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vivenza)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vivenza developers")
set(CPACK_PACKAGE_CONTACT "The Vivenza developers <bugs@vivenza.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image enhancement with a live before/after preview")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Vivenza brightens, balances, sharpens and cleans up photographs: pick one"
    "of seven tools and watch its effect live on one side of a movable"
    "before/after line, then apply it to the whole image and save TIFF, JPEG"
    "or EPS. The command vivenza-batch runs the same tools over many files"
    "without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vivenza.example.org/")
# The shared libraries the programs link (Qt, libtiff, libjpeg-turbo, libpng, the C++
# runtime) are found by dpkg-shlibdeps; what they run or load at run time
# is named here: Ghostscript renders EPS and PostScript, the window needs a
# window-system plug-in, and WebP is read by Qt's image-format plug-ins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ghostscript, qt6-qpa-plugins, qt6-image-formats-plugins")

include(CPack)
