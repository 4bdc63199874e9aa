// Writes the neutral colour pattern as a binary PPM on standard output: a grey
// (127, 127, 127) field of 1496x1360 with 17 tiles of 17x17 blocks of 8x8
// pixels from (408, 408), rows of 5, 5, 5 and 2 tiles; block (j, i) of tile t
// is red min(16j, 255), green min(16i, 255), blue min(16t, 255).
#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
    int const width = 1496, height = 1360;
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3, 127);
    auto const level = [](int k) { return std::min(16 * k, 255); };
    for (int t = 0; t < 17; ++t) {
        int const left = 408 + 136 * (t % 5), top = 408 + 136 * (t / 5);
        for (int y = 0; y < 136; ++y)
            for (int x = 0; x < 136; ++x) {
                unsigned char* p = &rgb[(std::size_t(top + y) * width + left + x) * 3];
                p[0] = (unsigned char)level(x / 8);
                p[1] = (unsigned char)level(y / 8);
                p[2] = (unsigned char)level(t);
            }
    }
    std::printf("P6\n%d %d\n255\n", width, height);
    return std::fwrite(rgb.data(), 1, rgb.size(), stdout) == rgb.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
