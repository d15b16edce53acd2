// Stock stb_image (Debian's header, default settings) as the baseline the loader is measured
// against, and stb_image_write to make the benchmark's files.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
