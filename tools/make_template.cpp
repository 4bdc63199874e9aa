// Writes the neutral colour pattern as a binary PPM on standard output: the
// grey field of 1496x1360 with its 17 tiles of 17x17 blocks, in the layout
// that the conversion samples (lut/nb_filter.h); block (j, i) of tile t is red
// node_level(j), green node_level(i), blue node_level(t).
#include <lut/nb_filter.h>

#include <cstdio>
#include <vector>

int main()
{
    int const width = nb_filter::pattern_width, height = nb_filter::pattern_height;
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3, (unsigned char)nb_filter::pattern_grey);
    for (int t = 0; t < nb_filter::node_count; ++t) {
        int const left = nb_filter::tile_x(t), top = nb_filter::tile_y(t);
        for (int y = 0; y < nb_filter::tile_size; ++y)
            for (int x = 0; x < nb_filter::tile_size; ++x) {
                unsigned char* p = &rgb[(std::size_t(top + y) * width + left + x) * 3];
                p[0] = (unsigned char)nb_filter::node_level(x / nb_filter::block_size);
                p[1] = (unsigned char)nb_filter::node_level(y / nb_filter::block_size);
                p[2] = (unsigned char)nb_filter::node_level(t);
            }
    }
    std::printf("P6\n%d %d\n255\n", width, height);
    return std::fwrite(rgb.data(), 1, rgb.size(), stdout) == rgb.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
