// libvips' optional modules, loaded the first time a picture needs one.
//
// libvips loads every module in its module folder when it starts (on Debian: HEIF, JPEG XL,
// ImageMagick, OpenSlide, PDF), and with them the libraries they link: about 25 ms of every
// run, more than decoding a 12-megapixel JPEG at the size it is shown. Of the formats read
// here only BMP goes through a module (ImageMagick's); the others serve to name a format that
// is not supported. So libvips starts without them; ImageMagick's is loaded before a BMP is
// decoded, and all of them, as libvips would have, before a file that libvips' own loaders do
// not know is named. Loader choice is the same either way: every module loader ranks below the
// built-in one for any file both know, or needs a file name, which a descriptor has not.
#pragma once

namespace lumacoil::photo {

// Starts libvips (VIPS_INIT) holding its modules back when they can be loaded later: the
// module folder of the libvips this was built against is there, the library run is that
// version, and VIPSHOME does not point libvips to another installation. Otherwise libvips
// starts as it does by itself. False when libvips cannot start.
[[nodiscard]] bool startWithModulesHeldBack(const char* programName);

// Loads the modules held back, once. True when this call loaded them: the loaders they
// register then have to be blocked like the others.
[[nodiscard]] bool loadHeldBackModules();

// Loads the one module held back that libvips names so ("magick": the file vips-magick.so
// beside the others), or all of them when it has no file of that name. True when this call
// loaded any (see loadHeldBackModules).
[[nodiscard]] bool loadHeldBackModule(const char* name);

}  // namespace lumacoil::photo
