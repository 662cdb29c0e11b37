# The Debian package, made by CPack from the install rules: `cpack --preset package`, which
# scripts/package runs, gives lumacoil_<version>_amd64.deb. Depends is worked out by
# dpkg-shlibdeps from the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumacoil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Lumacoil developers")
# The project is reached through its issue tracker; the package still needs a maintainer
# field of the form "name <address>", and an address under .invalid says that it takes no mail.
set(CPACK_PACKAGE_CONTACT "Lumacoil developers <lumacoil@lumacoil.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn 320x200 256-colour pictures into self-displaying DOS programs")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Lumacoil turns one 320 x 200 picture with a 256-colour palette into a small\n"
  "MS-DOS .COM program that switches to VGA mode 13h, shows the picture and\n"
  "waits for a key. pixcom reads a raw image (a VGA palette and 64,000 pixel\n"
  "bytes), dibcom a 320 x 200 x 8 Windows bitmap; imgcom turns any photo or\n"
  "drawing into the smallest good-looking such program; comshot runs one on an\n"
  "emulated PC, shows or saves its screen, and reads what is inside it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The package is installed under /usr, whatever CMAKE_INSTALL_PREFIX says for `cmake --install`.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
