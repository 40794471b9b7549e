/* The floor of the gallery's thumbnails: for each PNG file named on the
 * command line (as --png writes them: 8-bit palette), reads it whole with
 * libpng, takes the dot under the centre of each dot of a picture at most
 * 256 dots on its longer side, and writes that as a palette PNG beside it
 * (NAME.thumb.png), with nothing more: no temporary name, no sync. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int thumbnail(const char *path) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return 1;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    png_byte *dots = malloc(PNG_IMAGE_SIZE(image));
    png_byte colours[256 * 3];
    if (dots == NULL || !png_image_finish_read(&image, NULL, dots, 0, colours)) return 1;
    const png_uint_32 width = image.width, height = image.height;
    const png_uint_32 side = width > height ? width : height;
    png_uint_32 small_width = width, small_height = height;
    if (side > 256) {
        small_width = (png_uint_32)((width * 256ull + side / 2) / side);
        small_height = (png_uint_32)((height * 256ull + side / 2) / side);
    }
    png_byte *small = malloc((size_t)small_width * small_height);
    for (png_uint_32 y = 0; y < small_height; ++y) {
        const png_byte *row = dots + (size_t)((2ull * y + 1) * height / (2 * small_height)) * width;
        for (png_uint_32 x = 0; x < small_width; ++x) {
            small[(size_t)y * small_width + x] = row[(2ull * x + 1) * width / (2 * small_width)];
        }
    }
    png_image out = image;
    out.width = small_width;
    out.height = small_height;
    char name[4096];
    snprintf(name, sizeof name, "%s.thumb.png", path);
    const int ok = png_image_write_to_file(&out, name, 0, small, 0, colours);
    free(small);
    free(dots);
    png_image_free(&image);
    return ok ? 0 : 1;
}

int main(int argc, char **argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        if (thumbnail(argv[i]) != 0) {
            fprintf(stderr, "%s: cannot make its thumbnail\n", argv[i]);
            failed = 1;
        }
    }
    return failed;
}
