// stb_image_write's implementation, for the fixture's PNG and JPEG files.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
