// The page: the codec, the photo library and its loader's decoding, never its reading of files.
#include "photo/frame/frame.hpp"
#include "photo/search/setting_search.hpp"
#include "core/run_sequence.hpp"
#include "photo/loader/picture_loader.hpp"
#include "photo/loader/file_bytes.hpp"  // forbidden: web -> photo-files
