// The one compiled copy of stb_image_write, the PNG writer of pomaro-cli on every system.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
