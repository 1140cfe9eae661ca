#include "support/TorusObj.hpp"

#include <cmath>
#include <fstream>

namespace quorvel::test {

void writeTorusObj(const std::filesystem::path& file, int around, int along, const std::string& materialLibrary) {
    std::ofstream out(file);
    const double pi = std::acos(-1.0);
    const double ring = 1.0, tube = 0.35;
    if (!materialLibrary.empty()) out << "mtllib " << materialLibrary << '\n';
    // Positions and normals on the (around x along) grid; texture coordinates
    // on the (around + 1) x (along + 1) grid, so the seams stay seams.
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < along; ++j) {
            const double u = 2.0 * pi * i / around, v = 2.0 * pi * j / along;
            const double nx = std::cos(v) * std::cos(u), ny = std::sin(v), nz = std::cos(v) * std::sin(u);
            out << "v " << ring * std::cos(u) + tube * nx << ' ' << tube * ny << ' ' << ring * std::sin(u) + tube * nz
                << "\nvn " << nx << ' ' << ny << ' ' << nz << '\n';
        }
    for (int i = 0; i <= around; ++i)
        for (int j = 0; j <= along; ++j)
            out << "vt " << static_cast<double>(i) / around << ' ' << static_cast<double>(j) / along << '\n';
    const auto position = [&](int i, int j) { return (i % around) * along + (j % along) + 1; };
    const auto texture = [&](int i, int j) { return i * (along + 1) + j + 1; };
    const auto corner = [&](int i, int j) {
        const int p = position(i, j);
        return std::to_string(p) + '/' + std::to_string(texture(i, j)) + '/' + std::to_string(p);
    };
    // Outer half first (v in [-90, 90) degrees), then the inner half.
    for (const bool outer : {true, false}) {
        if (!materialLibrary.empty()) out << "usemtl " << (outer ? "outer" : "inner") << '\n';
        for (int i = 0; i < around; ++i)
            for (int j = 0; j < along; ++j) {
                const int quarter = (4 * j) / along; // 0 and 3 face outwards
                if ((quarter == 0 || quarter == 3) != outer) continue;
                out << "f " << corner(i, j) << ' ' << corner(i, j + 1) << ' ' << corner(i + 1, j + 1) << ' '
                    << corner(i + 1, j) << '\n';
            }
    }
}

} // namespace quorvel::test
